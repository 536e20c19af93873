// vestral-tools — developer subcommands. Each returns the process exit status.
#pragma once

int perftMain(int argc, char** argv);    // perft "<FEN>" <depth> | --divide | --suite
int showMain(int argc, char** argv);     // show "<FEN>" [moves...]
int evalMain(int argc, char** argv);     // eval "<FEN>"
int benchMain(int argc, char** argv);    // bench [depth]
int matchMain(int argc, char** argv);    // match [options]: games between two UCI engines
int memwalkMain(int argc, char** argv);  // memwalk [megabytes]: latency of a random walk

// annotate [options] [IN.pgn]: the engine's judgement added to the games of a PGN file
int annotateMain(int argc, char** argv);

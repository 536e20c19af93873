// vestral-tools — developer subcommands: perft, show, eval, bench, memwalk,
// cpu and annotate (the review's command-line driver; the review itself is
// in review/) each in tools/<name>_command.cpp; match in tools/match/ (its
// runner in tools/match/run/). Each returns the process exit status.
#pragma once

int perftMain(int argc, char** argv);    // perft "<FEN>" <depth> | --divide | --suite
int showMain(int argc, char** argv);     // show "<FEN>" [moves...]
int evalMain(int argc, char** argv);     // eval "<FEN>"
int benchMain(int argc, char** argv);    // bench [depth]
int matchMain(int argc, char** argv);    // match [options]: games between two UCI engines
int memwalkMain(int argc, char** argv);  // memwalk [megabytes]: latency of a random walk
// annotate [options] [IN.pgn]: the engine's judgement of a PGN file's games
int annotateMain(int argc, char** argv);
int cpuMain(int argc, char** argv);  // cpu [--without FEATURE]: the x86-64 levels this processor runs

// The review of games: PGN in, the same games out with an engine's
// judgement added, for vestral-tools annotate and the page alike. The
// pieces: a streamed PGN reader that checks the main line on the engine's
// board, the planner of one game's searches and the reader of the engine's
// answers, the arithmetic that turns scores into winning chances,
// accuracies and move marks, and the PGN and SVG writers. Where the
// searches run (engine processes, the page's engine worker) is the
// caller's.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "review/position_line.h"

namespace annotate {

// ---------------------------------------------------------------------------
// A game on the engine's board
// ---------------------------------------------------------------------------

// A game since its start position, played on the engine's one global board:
// what the move numbers and the FEN of the position reached need.
struct BoardLine {
  std::string startFen;  // six fields
  bool fromStartPosition = true;
  int startFullmove = 1;
  bool blackStarted = false;
  int halfmoveClock = 0;  // plies since the last capture or pawn move
  int plies = 0;          // played since the start
};


// Sets the board up from a six-field FEN; false when the engine's set-up
// check refuses it (its diagnostic is printed on standard output).
bool startLine(BoardLine& line, const std::string& fen);

// Plays a UCI move text when it is legal in the current position; san
// receives its SAN (with + or #). False, the board unchanged, otherwise.
bool playLine(BoardLine& line, const std::string& text, std::string* san);

// The FEN of the current position, with the line's counters.
std::string lineFen(const BoardLine& line);

// The number of legal moves of the side to move, and whether it is in check.
int legalMoveCount();
bool sideToMoveInCheck();

// ---------------------------------------------------------------------------
// Reading PGN
// ---------------------------------------------------------------------------

struct Tag {
  std::string name, value;
};

enum class TokenKind { SYMBOL, MOVE_NUMBER, COMMENT, NAG, OPEN, CLOSE, RESULT };

// One movetext token: a SAN or other symbol, a move number ("12." or
// "12..."), a comment's text (without braces), a NAG's number ("4"), a
// parenthesis, or a game termination marker.
struct Token {
  TokenKind kind;
  std::string text;
};

// A game as the text has it, before any move is checked.
struct RawGame {
  int number = 0;  // 1-based position in the input
  std::vector<Tag> tags;
  std::vector<Token> tokens;
  bool ended = false;  // by a termination marker or the next game's tags
  std::string syntaxError;
};

// Splits a PGN stream into games, one at a time, reading no further than
// the game it returns (and the first line of the next). Handles a UTF-8
// byte order mark, CRLF line ends, "%" escape lines, brace and semicolon
// comments.
class PgnReader {
 public:
  explicit PgnReader(std::istream& in) : in_(in) {}
  // The next game; false at the end of the input.
  bool next(RawGame& game);

 private:
  bool fill();  // tokenizes the next line into the queue; false at the end
  void tokenizeLine(const std::string& line);

  // A tag pair, a movetext token, or a syntax error.
  struct Item {
    bool isTag = false;
    Tag tag;
    Token token{TokenKind::SYMBOL, ""};
    std::string error;
  };
  std::istream& in_;
  std::vector<Item> queue_;
  size_t head_ = 0;
  bool firstLine_ = true;
  bool inComment_ = false;
  std::string comment_;
  int games_ = 0;
};

// One main-line move with what the source had after it.
struct Ply {
  std::string san;               // as the board line writes it ("--" for a null move)
  std::string uci;               // for the engine; empty for a null move
  std::string nullFen;           // a null move's: the position after it
  std::vector<int> nags;         // the source's
  std::vector<Token> following;  // the source's comments and variations after it
};

struct Game {
  int number = 0;
  std::vector<Tag> tags;
  std::string startFen;  // six fields
  bool fromStartPosition = true;
  int startFullmove = 1;
  bool blackStarted = false;
  std::vector<Token> preamble;  // comments before the first move
  std::vector<Ply> plies;
  // The FEN of each position where a position command wants its anchor,
  // in order, for the position commands of a very long game: the start,
  // every PositionLine::ANCHOR_PLIES-th ply since the start or the
  // last null move, and the position after each null move.
  std::vector<std::string> anchorFens;
  std::string result = "*";  // the termination marker (or the Result tag)
  // The final position: mated, stalemated, or neither.
  bool endsInMate = false, endsInStalemate = false;

  std::string tag(const std::string& name) const;
};

// How the reader keeps the engine's set-up diagnostic for its message:
// by default standard output goes to a temporary file meanwhile; a program
// whose standard output cannot be put elsewhere (the page's module, whose
// output is its JavaScript's) sets both to catch it itself.
struct OutputCatch {
  void (*begin)() = nullptr;
  std::string (*end)() = nullptr;  // what was printed since begin
};
extern OutputCatch outputCatch;

// The UCI text of the one legal move a SAN (or long algebraic, or
// coordinate) move names in the line's current position; empty, with the
// reason in why, when it names none or more than one.
std::string findMove(const BoardLine& line, const std::string& san, std::string& why);

// Checks a raw game's main line on the engine's board and builds the game;
// false with a one-line reason (naming the move) when it cannot be read.
bool readGame(const RawGame& raw, Game& game, std::string& error);

// The text without its leading and trailing blanks and line ends.
std::string trim(const std::string& s);

// "game 3 (White "A", Black "B", Event "E")" for messages.
std::string gameLabel(int number, const std::vector<Tag>& tags);

// "12." or "12..." before the move of the given ply of the game.
std::string moveNumber(const Game& game, size_t ply, bool black);

// The FEN of the position after the game's first `plies` moves, played
// again on the engine's board.
std::string fenAfter(const Game& game, size_t plies);

// ---------------------------------------------------------------------------
// Scores and judgement
// ---------------------------------------------------------------------------

// An engine score from White's point of view: centipawns, or moves to mate
// (positive: White mates).
struct Score {
  bool mate = false;
  int value = 0;
};

// The constant K of the winning-chance curve lichess publishes, fitted to
// Stockfish's centipawns, and the one used for vestral's own scores (for
// now the same value; it is kept apart so that it can be fitted to
// vestral's centipawns alone).
extern const double LICHESS_CURVE;
extern const double VESTRAL_CURVE;

// The centipawns past which a score counts as no better (or worse): +-1000.
constexpr int CURVE_CLAMP_CP = 1000;

// White's winning chance in percent (0..100) on the curve
// 50 + 50 * (2 / (1 + exp(-K * cp)) - 1) over centipawns clamped to
// +-CURVE_CLAMP_CP; a mate counts as 100 or 0.
double whiteWinPercent(const Score& s, double curve = VESTRAL_CURVE);

// The accuracy of a move (0..100) from the mover's winning chances in
// percent before and after it.
double moveAccuracy(double winBefore, double winAfter);

enum class Mark { NONE, INACCURACY, MISTAKE, BLUNDER };

// The mark of a move by the mover's loss of winning chance in percent
// points: 5, 10 and 15 (10, 20 and 30 on the -100..100 scale), a loss
// equal to a threshold reaching it.
Mark markFor(double winBefore, double winAfter);

int markNag(Mark m);           // 6, 2, 4 (0 for none)
const char* markName(Mark m);  // "Inaccuracy", ...

// "0.17", "-1.20", "#3", "#-2": the text of an [%eval] command.
std::string evalText(const Score& s);

// ---------------------------------------------------------------------------
// The analysis of one game and what is written from it
// ---------------------------------------------------------------------------

// The engine's answer for one position, from the side to move.
struct PositionResult {
  bool mate = false;
  int value = 0;
  std::string best;             // UCI
  std::vector<std::string> pv;  // UCI
};

struct SideSummary {
  double accuracy = 0;  // mean over its moves; -1 without moves
  int inaccuracies = 0, mistakes = 0, blunders = 0;
};

// Everything worked out from a game and its positions' results.
struct Judgement {
  Score start;                 // of the start position, White's view
  std::vector<Score> scores;   // after each ply, White's view (the mated side's: mate 0)
  std::vector<bool> hasScore;  // false after a mating move
  std::vector<Mark> marks;
  std::vector<std::vector<std::string>> betterLines;  // SAN, from the position before the ply
  std::vector<double> losses;  // the mover's loss of winning chance (0 for a null move)
  SideSummary white, black;
};

// Judges a game from the results of its positions (plies + 1, the last one
// unused when the game ends in mate or stalemate) on the winning-chance
// curve of constant `curve`. Converts the better lines to SAN on the
// engine's board.
Judgement judgeGame(const Game& game, const std::vector<PositionResult>& results,
                    double curve = VESTRAL_CURVE);

// The same judgement without the better lines: scores, marks, losses and
// the sides' summaries only, arithmetic that never touches the board.
Judgement judgeScores(const Game& game, const std::vector<PositionResult>& results,
                      double curve = VESTRAL_CURVE);

// ---------------------------------------------------------------------------
// The searches of one game
// ---------------------------------------------------------------------------

// The second look's defaults, for the command line and the page alike: the
// band in percent points below the inaccuracy threshold within which a
// move is looked at again, and the extra depth of that look. 0 is off.
constexpr double SECOND_LOOK_BAND = 0;
constexpr int SECOND_LOOK_DEPTH = 0;

// How a game is searched. One limit: movetimeMs, else nodes, else depth.
// The second look, after the first pass over every position, searches
// again, with a stronger limit, the positions before and after each move
// whose mover's loss is at least 5 - secondLookBand points: depth plus
// secondLookExtraDepth, or four times the nodes or the movetime. It is off
// when secondLookBand is 0, and in depth mode also when
// secondLookExtraDepth is 0.
struct ReviewSettings {
  int depth = 12;
  long nodes = 0;
  long movetimeMs = 0;
  double curve = VESTRAL_CURVE;
  double secondLookBand = SECOND_LOOK_BAND;
  int secondLookExtraDepth = SECOND_LOOK_DEPTH;
};

// Whether the settings ask for a second look.
bool secondLookOn(const ReviewSettings& s);

// The search's limit for the Annotator tag: "depth 12", "100 ms a
// position", "5000 nodes a position", with the second look's when it is on
// (", second look 2.5 points at depth 16").
std::string limitText(const ReviewSettings& s);

// One search to run: "ucinewgame" first when newGame, then the position
// and go commands; ply is the position's index in the game (0: the start).
struct SearchRequest {
  bool newGame = false;
  size_t ply = 0;
  bool secondLook = false;
  std::string position, go;
};

// The plan of one game's searches: every main-line position in order but a
// final mate or stalemate, then the second look's positions when it is on,
// one "ucinewgame" for the game at its first request, so that the answers
// depend on the game alone. next() and answer() only build and keep text;
// judgement() plays the better lines out on the engine's board.
class GameReview {
 public:
  GameReview(const Game& game, const ReviewSettings& settings);
  // The next search; false once every search is done.
  bool next(SearchRequest& r);
  // The answer to the request last returned by next().
  void answer(const PositionResult& r);
  // Once next() returned false: the game judged from the answers.
  Judgement judgement() const;
  const std::vector<PositionResult>& results() const { return results_; }
  // Searches answered, and the searches planned so far (the second look's
  // are planned when the first pass ends).
  size_t answered() const { return answered_; }
  size_t planned() const { return firstPass_ + second_.size(); }

 private:
  void moveTo(size_t ply);  // the position command of a ply

  const Game& game_;
  ReviewSettings settings_;
  std::vector<PositionResult> results_;
  size_t firstPass_ = 0;        // positions of the first pass
  size_t nextFirst_ = 0;        // the next ply of the first pass
  std::vector<size_t> second_;  // the second look's plies, in order
  size_t nextSecond_ = 0;       // the next of second_
  bool secondPlanned_ = false;
  bool anyRequest_ = false;
  size_t pending_ = 0;  // the ply of the request last returned
  size_t answered_ = 0;
  PositionLine line_;
  size_t lineAt_ = 0;  // the ply of line_'s command
  size_t anchor_ = 0;  // the next of the game's anchorFens
};

// Reads an engine's output for one search into a PositionResult: the
// score and line of the last exact "info ... score" of the first line
// (multipv 1), a bound only until an exact score came, and the bestmove
// ("(none)", "0000" and "NULL" as none).
class AnswerReader {
 public:
  enum class State { SEARCHING, DONE, FAILED };
  // One line of the engine's output; DONE at its bestmove, FAILED on a
  // diagnostic or a bestmove without a score (error() says why).
  State feed(const std::string& line);
  const PositionResult& result() const { return result_; }
  const std::string& error() const { return error_; }

 private:
  PositionResult result_;
  std::string error_;
  bool scored_ = false, exact_ = false;
};

struct WriteOptions {
  bool strip = false;         // drop the source's comments, variations and NAGs
  std::string annotator;      // the Annotator tag's value
  std::string summaryPrefix;  // e.g. "vestral depth 12"
};

// The annotated game as PGN export text (lines of at most 79 characters,
// a blank line after the tags and after the movetext).
std::string writeGame(const Game& game, const Judgement& j, const WriteOptions& o);

// The summary as one line of text ("White accuracy 91.2 (...); Black ...").
std::string summaryText(const Judgement& j);

// The CSV header line and one game's line (both with their line end).
std::string csvHeader();
std::string csvLine(const Game& game, const Judgement& j);

// The score plot of a game as an SVG document.
std::string plotSvg(const Game& game, const Judgement& j);

}  // namespace annotate

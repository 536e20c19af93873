// The "position" command of each position of a game in turn, for the
// review and the match runner alike.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace annotate {

// The "position" command of each position of a game in turn, built into
// one buffer that grows by a move at a time: "position startpos moves
// ..." (or "position fen <start> moves ...") with the whole history while
// that stays within LONG_LINE bytes, so that every ordinary game is sent as
// the engines expect it. Past that the line would be longer than an engine
// reads, and the command becomes "position fen <a recent position> moves
// <the plies since>", starting at least RECENT_PLIES plies back: enough
// for repetition detection, which never looks past the last capture or
// pawn move, and so never past the fifty-move rule's hundred plies. The
// recent positions come from the caller, the FEN of every ANCHOR_PLIES-th
// position (wantsAnchor), only needed for a game that gets that long;
// without any the whole list goes on.
class PositionLine {
 public:
  static constexpr size_t LONG_LINE = 60000;
  static constexpr size_t ANCHOR_PLIES = 50, RECENT_PLIES = 100;

  // The command of the start position: the FEN is used unless
  // fromStartPosition.
  PositionLine(bool fromStartPosition, const std::string& startFen);
  // The command after one more move (its UCI text).
  void add(const std::string& move);
  // Whether the FEN of the current position is wanted as an anchor (every
  // ANCHOR_PLIES plies), and the FEN given.
  bool wantsAnchor() const { return plies_ % ANCHOR_PLIES == 0; }
  void anchor(const std::string& fen);
  const std::string& text() const { return text_; }
  size_t plies() const { return plies_; }

 private:
  std::string text_;
  size_t plies_ = 0;
  bool recent_ = false;                                  // text_ starts at an anchor
  std::vector<std::pair<size_t, std::string>> anchors_;  // (plies, FEN), those still of use
  std::vector<std::string> moves_;                       // the moves since the earliest anchor
  size_t movesFrom_ = 0;                                 // the plies before moves_[0]
};

}  // namespace annotate

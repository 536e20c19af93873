// The position command of a game's positions, one move at a time: the
// whole move list while the line stays short enough for an engine to read,
// and from a recent position on once it would not.
#include "review/position_line.h"

namespace annotate {

PositionLine::PositionLine(bool fromStartPosition, const std::string& startFen)
    : text_(fromStartPosition ? "position startpos" : "position fen " + startFen) {}

void PositionLine::anchor(const std::string& fen) {
  if (!anchors_.empty() && anchors_.back().first == plies_) return;
  if (anchors_.empty()) {
    moves_.clear();
    movesFrom_ = plies_;
  }
  anchors_.emplace_back(plies_, fen);
}

// Step 1. The move kept for a line from an anchor, and what no line needs
// any more dropped; step 2. the whole line lengthened while it stays
// short; step 3. past that the line built anew from the latest anchor at
// least RECENT_PLIES plies back (or the earliest kept).
void PositionLine::add(const std::string& move) {
  // Step 1. The moves since the earliest anchor still of use: a later one
  // RECENT_PLIES back makes it needless.
  ++plies_;
  if (!anchors_.empty()) moves_.push_back(move);
  while (anchors_.size() > 1 && anchors_[1].first + RECENT_PLIES <= plies_) anchors_.erase(anchors_.begin());
  if (!anchors_.empty() && anchors_.front().first > movesFrom_) {
    moves_.erase(moves_.begin(), moves_.begin() + long(anchors_.front().first - movesFrom_));
    movesFrom_ = anchors_.front().first;
  }

  // Step 2. The whole move list while it fits (or when no anchor was given).
  if (!recent_) {
    const size_t added = (plies_ == 1 ? 6 : 0) + 1 + move.size();
    if (text_.size() + added <= LONG_LINE || anchors_.empty()) {
      if (plies_ == 1) text_ += " moves";
      text_ += ' ';
      text_ += move;
      return;
    }
  }

  // Step 3. From an anchor, with the plies since.
  const std::pair<size_t, std::string>* from = &anchors_.front();
  for (const auto& a : anchors_)
    if (a.first + RECENT_PLIES <= plies_) from = &a;
  recent_ = true;
  text_ = "position fen " + from->second;
  if (from->first < plies_) text_ += " moves";
  for (size_t k = from->first - movesFrom_; k < moves_.size(); ++k) {
    text_ += ' ';
    text_ += moves_[k];
  }
}

}  // namespace annotate

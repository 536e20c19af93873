// vestral — the staged move picker and the list sorts.
//
// A node that is not in check takes its moves one at a time; each stage
// generates its moves only when the earlier stages have not produced a
// cut-off. The full sequence is: hash move, good captures, killers, quiet
// moves by history, losing captures. The tactical modes hand out the hash
// move, captures and quiet checks (and then positional-gain moves); the
// preset mode returns a list its caller has filled.
#include <cstring>

#include "movegen/movegen.h"

namespace {

// Stable insertion sort of list[0 .. end) by the word shifted right by
// SHIFT (0: the whole word, 16: its score half), largest first, taking the
// entries from the back: an entry moves up past every following entry whose
// key is strictly larger, so equal keys keep their order.
template <int SHIFT>
inline void insertionSortDescending(Move* list, Move* end) {
  for (Move* p = end; p != list;) {
    --p;
    const Move v = *p;
    Move* q = p;
    while (q + 1 != end && (q[1] >> SHIFT) > (v >> SHIFT)) {
      q[0] = q[1];
      ++q;
    }
    *q = v;
  }
}

// Selection step: brings the largest remaining entry to `index` by
// exchanging it with every larger later entry, takes it and advances.
// Returns 0 when the list is used up.
inline Move selectNext(MovePicker& picker) {
  Move* const at = &picker.moves[picker.index];
  if (*at == 0) return 0;
  for (Move* q = at + 1; *q; ++q) {
    if (*q > *at) {
      const Move larger = *q;
      *q = *at;
      *at = larger;
    }
  }
  picker.index++;
  return *at;
}

// Where STAGE_GENERATE_QUIETS generates the quiet moves: the upper half of the picker's
// list, so that rankQuiets can write the ordered list to the lower half.
constexpr int QUIET_SOURCE = MOVE_LIST_SIZE / 2;
static_assert(QUIET_SOURCE >= 337 + 1 && MOVE_LIST_SIZE - QUIET_SOURCE >= 337 + 8,
              "a quiet list of up to 337 words with its 0 word, or with 8 words of padding, fits in a half");

// Next word of a 0-ended list in order; stays on the 0 word at the end.
inline Move takeInOrder(const Move* list, int& index) {
  const Move m = list[index];
  if (m != 0) index++;
  return m;
}

// A killer is offered when it is not the hash move, goes to an empty
// square (a killer that became a capture was handed out as a capture or is
// not worth trying) and is valid here.
template <int C>
inline bool killerPlayable(uint16_t killer, int hashMove) {
  return killer != hashMove && board.squares[moveTo(killer)] == 0 && twin::isValidMove<C>(killer);
}

}  // namespace

// Stable sort of a 0-ended list, largest word first.
void sortMovesDescending(Move* list, Move* end) { insertionSortDescending<0>(list, end); }

// Stable sort of a 0-ended list by score half, largest first.
void sortMovesByScore(Move* list, Move* end) { insertionSortDescending<16>(list, end); }

// Removes every entry equal (on its low 15 bits) to the hash move or a
// killer and sorts the rest largest first, equal words in generated order.
// The list stays ended by 0 words.
void sortQuiets(Move* list, Move* end, Move hashMove, Move killer1, Move killer2) {
  const Move h = hashMove & MOVE_MASK, k1 = killer1 & MOVE_MASK, k2 = killer2 & MOVE_MASK;
  auto dropped = [&](Move m) {
    const Move low = m & MOVE_MASK;
    return low == h || low == k1 || low == k2;
  };
  while (end != list && dropped(end[-1])) *--end = 0;
  for (Move* p = end; p != list;) {
    --p;
    const Move v = *p;
    if (dropped(v)) {
      for (Move* q = p; q + 1 != end; ++q) q[0] = q[1];
      *--end = 0;
      continue;
    }
    Move* q = p;
    while (q + 1 != end && q[1] > v) {
      q[0] = q[1];
      ++q;
    }
    *q = v;
  }
}

// Eight words side by side, handled by vector instructions where the
// processor has them.
typedef uint32_t Lanes __attribute__((vector_size(32)));
typedef int32_t SignedLanes __attribute__((vector_size(32)));

// The top bit of a word: flipped, it makes the signed order of the words
// their unsigned order (see rankQuiets).
constexpr Move FLIP = 0x80000000u;

// Ranks G groups of eight words of a list with flipped top bits (see
// rankQuiets), starting at word i: each list word up to the padded end is
// compared with all G groups at once, and every word of the groups goes to
// out at its rank, the number of larger words.
template <int G>
inline void rankGroups(const Move* list, int padded, int i, Move* out) {
  SignedLanes group[G];
  Lanes larger[G] = {};
  // One load per group (a copy of the whole array goes through the stack).
  for (int g = 0; g < G; ++g) std::memcpy(&group[g], list + i + 8 * g, sizeof group[g]);
  for (int j = 0; j < padded; j += 8)
    for (int k = 0; k < 8; ++k) {
      const int32_t word = int32_t(list[j + k]);
      for (int g = 0; g < G; ++g) larger[g] -= Lanes(word > group[g]);  // a true lane is -1
    }
  for (int g = 0; g < G; ++g) {
    const Lanes words = Lanes(group[g]) ^ FLIP;
    for (int lane = 0; lane < 8; ++lane) out[larger[g][lane]] = words[lane];
  }
}

// The picker's sort of a generated quiet list, whose words are all distinct
// (each move appears once): the result equals that of sortQuiets. Each
// kept word goes straight to its place, the number of larger words, counted
// without branches, eight words at a time (the list is padded with 0 words
// to a multiple of 8); the insertion sort mispredicts at about every entry.
// Overwrites the list and the 8 words from end on.
void rankQuiets(Move* list, Move* end, Move* out, Move hashMove, Move killer1, Move killer2) {
  const Move h = hashMove & MOVE_MASK, k1 = killer1 & MOVE_MASK, k2 = killer2 & MOVE_MASK;
  const int n = int(end - list);
  const int padded = (n + 7) & ~7;
  for (int lane = 0; lane < 8; ++lane) end[lane] = 0;
  // The words are compared as signed numbers with their top bit flipped,
  // which orders them as the unsigned words (the processors compare signed
  // lanes in one instruction). A dropped or padding entry becomes the
  // smallest number, larger than no word.
  int kept = 0;
  for (int i = 0; i < padded; ++i) {
    const Move low = list[i] & MOVE_MASK;
    const bool drop = list[i] == 0 || low == h || low == k1 || low == k2;
    kept += !drop;
    list[i] = drop ? FLIP : list[i] ^ FLIP;
  }
  // Each word of the list is compared with two groups of eight at once (one
  // load for sixteen comparisons), the list taken up to its padded end (the
  // padding is larger than nothing). A dropped or padding entry counts every
  // kept word as larger and lands on out[kept], the 0 word that ends the
  // result.
  int i = 0;
  for (; i + 16 <= padded; i += 16) rankGroups<2>(list, padded, i, out);
  if (i < padded) rankGroups<1>(list, padded, i, out);
  out[kept] = 0;
}

namespace twin {

// The stages of nextMove, resumed at `stage`.
template <int C>
Move runPickerStages(MovePicker& p) {
  using T = Colour<C>;
  // The killers and the hash move's 15 bits are read where a stage needs
  // them: most calls need none.
  const PositionState* const node = currentState;
  const auto hash15 = [&p] { return Move(p.hashMove) & MOVE_MASK; };
  switch (p.stage) {
    // Full sequence.
    case PICK_FULL:
      p.stage = STAGE_GENERATE_CAPTURES;
      if (p.hashMove != 0 && isValidMove<C>(Move(p.hashMove))) return Move(p.hashMove);
      [[fallthrough]];
    case STAGE_GENERATE_CAPTURES:
      p.stage = STAGE_GOOD_CAPTURES;
      p.index = 0;
      generateCaptures<C>(p.moves, board.bitboards[T::ENEMY]);
      [[fallthrough]];
    case STAGE_GOOD_CAPTURES:
      while (const Move m = selectNext(p)) {
        if ((m & MOVE_MASK) == hash15()) continue;
        if ((m & GAIN_CLASS) || exchangeTest<C>(m & MOVE_HALF)) return m;
        // At most 16 men, none capturing in more than eight directions:
        // the deferred list never fills.
        p.badCaptures[p.badCount++] = m;
      }
      if (node->killer1 != 0) {
        p.stage = STAGE_KILLER2;
        if (killerPlayable<C>(node->killer1, p.hashMove)) return node->killer1;
      }
      [[fallthrough]];
    case STAGE_KILLER2:
      if (node->killer2 != 0) {
        p.stage = STAGE_GENERATE_QUIETS;
        if (killerPlayable<C>(node->killer2, p.hashMove)) return node->killer2;
      }
      [[fallthrough]];
    case STAGE_GENERATE_QUIETS: {
      p.stage = STAGE_QUIETS;
      p.index = 0;
      Move* end = generateQuiets<C>(p.moves + QUIET_SOURCE);
      rankQuiets(p.moves + QUIET_SOURCE, end, p.moves, Move(p.hashMove), node->killer1, node->killer2);
    }
      [[fallthrough]];
    case STAGE_QUIETS:
      if (const Move m = p.moves[p.index]) {
        p.index++;
        return m;
      }
      p.badCaptures[p.badCount] = 0;
      p.stage = STAGE_BAD_CAPTURES;
      p.index = 0;
      [[fallthrough]];
    case STAGE_BAD_CAPTURES:
      return takeInOrder(p.badCaptures, p.index);

    // Captures of the target set, then quiet checks.
    case PICK_TACTICAL:
      p.stage = STAGE_TACTICAL_GENERATE;
      if (p.hashMove != 0 && isValidMove<C>(Move(p.hashMove))) return Move(p.hashMove);
      [[fallthrough]];
    case STAGE_TACTICAL_GENERATE:
      p.stage = STAGE_TACTICAL_CAPTURES;
      p.index = 0;
      generateCaptures<C>(p.moves, p.targets);
      [[fallthrough]];
    case STAGE_TACTICAL_CAPTURES:
      while (const Move m = selectNext(p))
        if ((m & MOVE_MASK) != hash15()) return m;
      p.index = 0;
      p.stage = STAGE_TACTICAL_CHECKS;
      generateChecks<C>(p.moves, p.targets);
      [[fallthrough]];
    case STAGE_TACTICAL_CHECKS:
    case PICK_PRESET:
      return takeInOrder(p.moves, p.index);

    // All captures, quiet checks, then positional-gain moves.
    case PICK_TACTICAL_GAIN:
      p.stage = STAGE_GAIN_GENERATE;
      if (p.hashMove != 0 && isValidMove<C>(Move(p.hashMove))) return Move(p.hashMove);
      [[fallthrough]];
    case STAGE_GAIN_GENERATE:
      p.stage = STAGE_GAIN_CAPTURES;
      p.index = 0;
      generateCaptures<C>(p.moves, board.bitboards[T::ENEMY]);
      [[fallthrough]];
    case STAGE_GAIN_CAPTURES:
      while (const Move m = selectNext(p))
        if ((m & MOVE_MASK) != hash15()) return m;
      p.index = 0;
      p.stage = STAGE_GAIN_CHECKS;
      generateChecks<C>(p.moves, board.bitboards[T::ENEMY]);
      [[fallthrough]];
    case STAGE_GAIN_CHECKS:
      if (const Move m = p.moves[p.index]) {
        p.index++;
        return m;
      }
      p.index = 0;
      p.stage = STAGE_GAIN;
      generateGainMoves<C>(p.moves, p.gainThreshold);
      [[fallthrough]];
    case STAGE_GAIN:
      return takeInOrder(p.moves, p.index);

    default:
      return 0;
  }
}

template Move runPickerStages<WHITE>(MovePicker&);
template Move runPickerStages<BLACK>(MovePicker&);

}  // namespace twin

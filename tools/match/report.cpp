// The match runner's reports: the PGN text of a game, the score and Elo
// arithmetic, and the framing of game records between the workers and the
// runner (and of the lists of strings a worker started anew is sent).
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "tools/match/match.h"

namespace match {

namespace {

// A tag value with its quotes and backslashes escaped.
std::string tag(const char* name, const std::string& value) {
  std::string escaped;
  for (char c : value) {
    // The backslash goes in front of the character, so a value a"b is written as a\"b and the
    // tag's closing quote stays the only bare one.
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return std::string("[") + name + " \"" + escaped + "\"]\n";
}

// Braces cannot appear inside a PGN comment.
std::string comment(const std::string& text) {
  std::string c = "{";
  for (char ch : text) c += ch == '{' ? '(' : ch == '}' ? ')' : ch;
  return c + "}";
}

}  // namespace

std::string resultText(Result r) {
  switch (r) {
    case Result::WHITE_WINS:
      return "1-0";
    case Result::BLACK_WINS:
      return "0-1";
    case Result::DRAW:
      return "1/2-1/2";
    // A game without an outcome gets the PGN mark for an unfinished or unknown result.
    default:
      return "*";
  }
}

std::string pgnText(const PgnGame& g) {
  std::string text = tag("Event", g.event) + tag("Site", g.site) + tag("Date", g.date) +
                     tag("Round", std::to_string(g.round)) + tag("White", g.white) + tag("Black", g.black) +
                     tag("Result", g.result);
  // Both tags go together and only for a game from a set position; playGame leaves the FEN empty
  // when the setup names none.
  if (!g.fen.empty()) text += tag("SetUp", "1") + tag("FEN", g.fen);
  text += tag("TimeControl", g.timeControl) + tag("Termination", g.termination) +
          tag("PlyCount", std::to_string(g.sans.size())) + "\n";

  // Movetext as items, wrapped before 80 columns.
  std::vector<std::string> items;
  for (size_t i = 0; i < g.sans.size(); ++i) {
    // Plies count from White's turn in the first full move, so an even ply is White's. With Black
    // to start at move 12, the first move has ply 1 and gives "12...", the next has ply 2 and
    // gives "13.".
    const size_t ply = i + (g.blackStarted ? 1 : 0);
    const std::string number = std::to_string(g.startFullmove + int(ply / 2));
    if (ply % 2 == 0)
      items.push_back(number + ".");
    else if (i == 0)
      items.push_back(number + "...");
    items.push_back(g.sans[i]);
    // The comment list may be shorter than the move list; moves beyond its end, or with an empty
    // comment, stand alone.
    if (i < g.comments.size() && !g.comments[i].empty()) items.push_back(comment(g.comments[i]));
  }
  if (!g.reason.empty()) items.push_back(comment(g.reason));
  items.push_back(g.result);
  std::string line;
  for (const std::string& item : items) {
    // An item is never split, so a move number, a move or a whole comment moves to the next line
    // together, and a comment longer than 79 characters gets an overlong line of its own.
    if (!line.empty() && line.size() + 1 + item.size() > 79) {
      text += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + item;
  }
  // The blank line parts this game from the next one, as the runner appends the texts to one PGN
  // file.
  return text + line + "\n\n";
}

const char* faultName(Fault f) {
  switch (f) {
    case Fault::NONE:
      return "none";
    case Fault::TIME_FORFEIT:
      return "time forfeit";
    case Fault::ILLEGAL_MOVE:
      return "illegal move";
    case Fault::MALFORMED_REPLY:
      return "malformed reply";
    case Fault::CRASH:
      return "crash";
    case Fault::HANG:
      return "hang";
  }
  // The switch has no default, so a compiler can warn about a fault left out; this serves a value
  // outside the enumeration, which a cast from a record's number could give.
  return "?";
}

// The inverse of the logistic Elo curve: 0.5 gives 0 and 0.75 gives about +191. The ends are cut
// off first because the formula divides by the score and takes a logarithm, and estimateElo can
// pass bounds below 0 or above 1.
double eloFromScore(double score) {
  if (score <= 0) return -std::numeric_limits<double>::infinity();
  if (score >= 1) return std::numeric_limits<double>::infinity();
  return -400.0 * std::log10(1.0 / score - 1.0);
}

// The score and its Elo equivalent, with the 95% interval from the spread
// of the single game results (normal approximation of the mean score).
EloEstimate estimateElo(int wins, int draws, int losses) {
  EloEstimate e;
  const int n = wins + draws + losses;
  // Without games the default estimate is returned, which avoids a division by zero.
  if (n == 0) return e;
  const double s = (wins + 0.5 * draws) / n;
  // Six wins, two draws and two losses give a score of 0.7, a variance of 0.16 and a margin of
  // about 0.25, so the score lies between about 0.45 and 0.95. The bounds are converted separately
  // since Elo is not linear in the score. If all results are equal the variance is 0 and both
  // bounds fall on the estimate.
  const double variance =
      (wins * (1 - s) * (1 - s) + draws * (0.5 - s) * (0.5 - s) + losses * s * s) / double(n);
  const double margin = 1.959964 * std::sqrt(variance / n);
  e.score = s;
  e.elo = eloFromScore(s);
  e.low = eloFromScore(s - margin);
  e.high = eloFromScore(s + margin);
  return e;
}

std::string eloText(double elo) {
  if (std::isinf(elo)) return elo > 0 ? "+inf" : "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f", elo);
  return text;
}

// A record travels as one header line of numbers and string lengths,
// followed by the strings themselves.
bool writeRecord(int fd, const GameRecord& r) {
  // The order of these strings, and of the numbers below, must match decodeRecord, which reads
  // them by position.
  const std::string* strings[] = {&r.reason, &r.whiteName, &r.blackName, &r.pgn, &r.log};
  std::string text = "R " + std::to_string(r.round) + " " + std::to_string(r.engine1White) + " " +
                     std::to_string(int(r.result)) + " " + std::to_string(int(r.fault)) + " " +
                     std::to_string(r.faultEngine) + " " + std::to_string(r.starved) + " " +
                     std::to_string(r.plies) + " " + std::to_string(r.lowestAtControlMs[0]) + " " +
                     std::to_string(r.lowestAtControlMs[1]) + " " + std::to_string(r.pvThreefold[0]) + " " +
                     std::to_string(r.pvThreefold[1]) + " " + std::to_string(r.pvFiftyMove[0]) + " " +
                     std::to_string(r.pvFiftyMove[1]);
  for (const std::string* s : strings) {
    // Sizes sent ahead let the strings hold newlines and spaces, as the PGN and the log do.
    text += ' ';
    text += std::to_string(s->size());
  }
  text += "\n";
  for (const std::string* s : strings) text += *s;
  size_t done = 0;
  // A pipe may take only part of a long record, so writing goes on from where it stopped; an
  // interrupted call is repeated.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Takes one record off the front of the buffer. On false the buffer is unchanged, so the caller
// can add more bytes and try again, but the record's numbers may already be overwritten.
bool decodeRecord(std::string& buffer, GameRecord& r) {
  const size_t nl = buffer.find('\n');
  if (nl == std::string::npos) return false;
  std::istringstream header(buffer.substr(0, nl));
  std::string mark;
  int white = 0, result = 0, fault = 0, starved = 0;
  size_t lengths[5] = {};
  header >> mark >> r.round >> white >> result >> fault >> r.faultEngine >> starved >> r.plies >>
      r.lowestAtControlMs[0] >> r.lowestAtControlMs[1] >> r.pvThreefold[0] >> r.pvThreefold[1] >>
      r.pvFiftyMove[0] >> r.pvFiftyMove[1];
  for (size_t& l : lengths) header >> l;
  size_t total = 0;
  for (size_t l : lengths) total += l;
  if (buffer.size() < nl + 1 + total) return false;
  r.engine1White = white != 0;
  r.result = Result(result);
  r.fault = Fault(fault);
  r.starved = starved != 0;
  std::string* strings[] = {&r.reason, &r.whiteName, &r.blackName, &r.pgn, &r.log};
  size_t at = nl + 1;
  for (int i = 0; i < 5; ++i) {
    *strings[i] = buffer.substr(at, lengths[i]);
    at += lengths[i];
  }
  // Bytes of a following record stay in the buffer, which lets runMatch call this in a loop until
  // it returns false.
  buffer.erase(0, at);
  return true;
}

// A list travels as a header line "S <count> <length> ...", followed by
// the strings themselves.
std::string encodeStrings(const std::vector<std::string>& strings) {
  // The strings "ab", "" and "c" become "S 3 2 0 1", a newline and "abc"; empty strings keep their
  // place through their zero length.
  std::string text = "S " + std::to_string(strings.size());
  for (const std::string& s : strings) {
    text += ' ';
    text += std::to_string(s.size());
  }
  text += "\n";
  for (const std::string& s : strings) text += s;
  return text;
}

bool decodeStrings(std::string& buffer, std::vector<std::string>& strings) {
  const size_t nl = buffer.find('\n');
  if (nl == std::string::npos) return false;
  std::istringstream header(buffer.substr(0, nl));
  std::string mark;
  size_t count = 0;
  if (!(header >> mark >> count) || mark != "S") return false;
  std::vector<size_t> lengths;
  size_t total = 0;
  for (size_t length; lengths.size() < count && header >> length;) {
    lengths.push_back(length);
    total += length;
    if (total > buffer.size()) return false;  // not here yet (or no such list)
  }
  // The newline was found inside the buffer, so the subtraction cannot wrap. Until this check
  // passes neither the buffer nor the list is touched.
  if (lengths.size() != count || buffer.size() - nl - 1 < total) return false;
  strings.clear();
  size_t at = nl + 1;
  for (size_t length : lengths) {
    strings.push_back(buffer.substr(at, length));
    at += length;
  }
  // Only this list is removed: a worker reads its arguments, then its openings, and takes what
  // remains as its first commands.
  buffer.erase(0, at);
  return true;
}

}  // namespace match

#include "engine/results.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "engine/utf8.h"

namespace tovra {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// A byte written as itself inside a JSON string: printable ASCII other than '"' and '\\'.
inline bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

void append_string_list(std::string& out, const std::vector<std::string>& ids) {
  out += '[';
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    append_json_string(out, ids[i]);
  }
  out += ']';
}

void append_set_list(JsonOut& out, const std::vector<std::vector<std::string>>& sets) {
  out.text += '[';
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (i) out.text += ',';
    append_string_list(out.text, sets[i]);
    out.boundary();
  }
  out.text += ']';
}

// Every id written once as a JSON string followed by a comma, all in one text; sets are then
// joined from these pieces, the last comma of a set turned into its closing bracket. The text
// ends with kSpare bytes past the last piece, so a piece can be copied by a fixed-size move
// of kSpare bytes first (which the compiler inlines), its rest only if it is longer.
constexpr std::size_t kSpare = 16;
// Pieces up to this long are short: a set's room is then reckoned from the longest one.
constexpr std::size_t kShortPiece = 64;

struct EscapedIds {
  std::string text;
  std::vector<std::size_t> start;  // piece i is text[start[i], start[i + 1])
  std::size_t longest = 0;         // bytes of the longest piece
};

EscapedIds escaped_ids(const IndexedSets& sets) {
  EscapedIds e;
  e.start.reserve(sets.ids.size() + 1);
  e.start.push_back(0);
  for (const std::string& id : sets.ids) {
    append_json_string(e.text, id);
    e.text += ',';
    e.longest = std::max(e.longest, e.text.size() - e.start.back());
    e.start.push_back(e.text.size());
  }
  e.text.append(kSpare, '\0');
  return e;
}

void append_set_list(JsonOut& out, const IndexedSets& sets) {
  const EscapedIds escaped = escaped_ids(sets);
  const char* const pieces = escaped.text.data();
  const std::size_t* const piece_start = escaped.start.data();
  const std::size_t id_count = sets.ids.size();
  std::string& text = out.text;
  text += '[';
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const std::uint32_t* const first = sets.begin(i);
    const std::uint32_t* const last = sets.end(i);
    // ",[" or "[", the pieces, and "]" in place of the last piece's comma (or after "["). Room
    // is made for as many of the longest pieces where every piece is short, else for the set's
    // own pieces, measured; the text is trimmed to what was written.
    std::size_t room = 3;
    if (escaped.longest <= kShortPiece) {
      room += static_cast<std::size_t>(last - first) * escaped.longest;
    } else {
      for (const std::uint32_t* v = first; v != last; ++v)
        room += *v < id_count ? piece_start[*v + 1] - piece_start[*v] : 0;
    }
    const std::size_t at = text.size();
    text.resize(at + room + kSpare);
    char* const begin = text.data() + at;
    char* dst = begin;
    if (i) *dst++ = ',';
    *dst++ = '[';
    for (const std::uint32_t* v = first; v != last; ++v) {
      if (*v >= id_count) throw std::out_of_range("set member without an id");
      const char* src = pieces + piece_start[*v];
      const std::size_t length = piece_start[*v + 1] - piece_start[*v];
      std::memcpy(dst, src, kSpare);
      if (length > kSpare) std::memcpy(dst + kSpare, src + kSpare, length - kSpare);
      dst += length;
    }
    if (first == last) ++dst;
    dst[-1] = ']';
    text.resize(at + static_cast<std::size_t>(dst - begin));
    out.boundary();
  }
  text += ']';
}

// ---- Size of the text, to reserve the whole answer at once --------------------------------

// Bytes of a number written by append_json_number, at most: the shortest form of a double
// takes at most 24 characters.
constexpr std::size_t kNumberBytes = 24;

// Bytes of `text` written as a JSON string by append_json_string: a text of plain characters
// only (nearly every id) is counted as it stands, any other one is written out and measured,
// so the escaping rules live in append_json_string alone.
std::size_t json_string_bytes(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return is_plain(static_cast<unsigned char>(c)); }))
    return text.size() + 2;
  std::string written;
  append_json_string(written, text);
  return written.size();
}

std::size_t string_list_bytes(const std::vector<std::string>& ids) {
  std::size_t total = 2;
  for (const std::string& id : ids) total += json_string_bytes(id) + 1;
  return total;
}

std::size_t set_list_bytes(const std::vector<std::vector<std::string>>& sets) {
  std::size_t total = 2;
  for (const std::vector<std::string>& set : sets) total += string_list_bytes(set) + 1;
  return total;
}

std::size_t set_list_bytes(const IndexedSets& sets) {
  std::vector<std::size_t> id_bytes(sets.ids.size());
  for (std::size_t i = 0; i < sets.ids.size(); ++i) id_bytes[i] = json_string_bytes(sets.ids[i]);
  std::size_t total = 2;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    total += 3;  // brackets and the comma after the set
    for (const std::uint32_t* v = sets.begin(i); v != sets.end(i); ++v)
      total += (*v < id_bytes.size() ? id_bytes[*v] : 0) + 1;
  }
  return total;
}

std::size_t rows_bytes(const std::vector<ImportanceRow>& rows) {
  std::size_t total = 2;
  for (const ImportanceRow& row : rows)
    total += json_string_bytes(row.event) + kNumberBytes + std::string_view("{\"event\":,\"value\":},").size();
  return total;
}

// Bytes of the JSON form of a record, at least (exactly up to the numbers, each counted at
// its longest).
std::size_t analyze_bytes(const AnalyzeResult& r, const IndexedSets* cut_sets,
                          const IndexedSets* path_sets) {
  std::size_t total = 512;  // keys, brackets, literals and the Mttf record
  total += cut_sets ? set_list_bytes(*cut_sets) : set_list_bytes(r.min_cut_sets);
  total += path_sets ? set_list_bytes(*path_sets) : set_list_bytes(r.min_path_sets);
  total += rows_bytes(r.structural_importance);
  if (const std::optional<Quantitative>& q = r.quantitative) {
    total += 2 * kNumberBytes + (kNumberBytes + 1) * q->cut_set_probability.size();
    total += rows_bytes(q->birnbaum) + rows_bytes(q->fussell_vesely) + rows_bytes(q->raw) +
             rows_bytes(q->rrw);
  }
  total += string_list_bytes(r.missing_prob_events);
  for (const NodeProb& row : r.node_probabilities)
    total += json_string_bytes(row.node_id) + kNumberBytes + std::string_view("{\"node_id\":,\"prob\":},").size();
  for (const CutSequence& s : r.min_cut_sequences)
    total += string_list_bytes(s.events) + kNumberBytes +
             std::string_view("{\"events\":,\"ordered\":false,\"probability\":},").size();
  return total;
}

// Makes room in `out` for what is written next: all of it (`bytes` tells how much, and is
// only asked for then) when nothing drains the text, else a little more than one piece.
template <class Bytes>
void reserve_for(JsonOut& out, Bytes bytes) {
  // kSpare: a set list writes that much past its end before it trims the text.
  out.text.reserve(out.text.size() + (out.drain ? 2 * JsonOut::kDrainBytes : bytes() + kSpare));
}

void append_optional_number(std::string& out, const std::optional<double>& value) {
  if (value)
    append_json_number(out, *value);
  else
    out += "null";
}

void append_rows(JsonOut& out, const std::vector<ImportanceRow>& rows) {
  out.text += '[';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out.text += ',';
    out.text += "{\"event\":";
    append_json_string(out.text, rows[i].event);
    out.text += ",\"value\":";
    append_json_number(out.text, rows[i].value);
    out.text += '}';
    out.boundary();
  }
  out.text += ']';
}

void append_quantitative(JsonOut& out, const Quantitative& q) {
  out.text += "{\"top_probability\":";
  append_json_number(out.text, q.top_probability);
  out.text += ",\"top_probability_std_error\":";
  append_optional_number(out.text, q.top_probability_std_error);
  out.text += ",\"cut_set_probability\":[";
  for (std::size_t i = 0; i < q.cut_set_probability.size(); ++i) {
    if (i) out.text += ',';
    append_json_number(out.text, q.cut_set_probability[i]);
    out.boundary();
  }
  out.text += "],\"birnbaum\":";
  append_rows(out, q.birnbaum);
  out.text += ",\"fussell_vesely\":";
  append_rows(out, q.fussell_vesely);
  out.text += ",\"raw\":";
  append_rows(out, q.raw);
  out.text += ",\"rrw\":";
  append_rows(out, q.rrw);
  out.text += ",\"mttf\":";
  append_json(out.text, q.mttf);
  out.text += '}';
}

}  // namespace

void append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0.0) {  // also -0.0, which has no meaning of its own in a result
    out += '0';
    return;
  }
  char buf[32];  // the shortest form of a double needs at most 24 characters
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // A run of plain characters goes in as one piece.
    std::size_t plain = i;
    while (plain < text.size() && is_plain(static_cast<unsigned char>(text[plain]))) ++plain;
    if (plain > i) {
      out.append(text.data() + i, plain - i);
      i = plain;
      if (i == text.size()) break;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const std::ptrdiff_t n = utf8_sequence(text, i);
    if (n > 0) {
      out.append(text.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out += kReplacement;
      i += static_cast<std::size_t>(-n);
    }
  }
  out += '"';
}

void append_json(std::string& out, const Mttf& mttf) {
  switch (mttf.kind) {
    case Mttf::Kind::Finite:
      out += "{\"kind\":\"finite\",\"value\":";
      append_json_number(out, mttf.value);
      out += '}';
      return;
    case Mttf::Kind::Infinite:
      out += "{\"kind\":\"infinite\"}";
      return;
    case Mttf::Kind::NotApplicable:
      out += "{\"kind\":\"not_applicable\"}";
      return;
  }
}

std::string to_json(const Mttf& mttf) {
  std::string out;
  append_json(out, mttf);
  return out;
}

std::vector<std::vector<std::string>> IndexedSets::to_lists() const {
  std::vector<std::vector<std::string>> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) {
    std::vector<std::string>& set = out.emplace_back();
    set.reserve(static_cast<std::size_t>(end(i) - begin(i)));
    for (const std::uint32_t* v = begin(i); v != end(i); ++v) set.push_back(ids.at(*v));
  }
  return out;
}

std::string to_json(const AnalyzeResult& result) { return to_json(result, nullptr, nullptr); }

std::string to_json(const AnalyzeResult& result, const IndexedSets* cut_sets,
                    const IndexedSets* path_sets) {
  std::string text;
  JsonOut out{text, {}};
  write_json(out, result, cut_sets, path_sets);
  return text;
}

void write_json(JsonOut& out, const AnalyzeResult& result, const IndexedSets* cut_sets,
                const IndexedSets* path_sets) {
  reserve_for(out, [&] { return analyze_bytes(result, cut_sets, path_sets); });
  std::string& text = out.text;
  text += "{\"min_cut_sets\":";
  if (cut_sets)
    append_set_list(out, *cut_sets);
  else
    append_set_list(out, result.min_cut_sets);
  text += ",\"min_path_sets\":";
  if (path_sets)
    append_set_list(out, *path_sets);
  else
    append_set_list(out, result.min_path_sets);
  text += ",\"min_path_sets_counted\":";
  if (result.min_path_sets_counted)
    text += std::to_string(*result.min_path_sets_counted);
  else
    text += "null";
  text += ",\"structural_importance\":";
  append_rows(out, result.structural_importance);
  text += ",\"quantitative\":";
  if (result.quantitative)
    append_quantitative(out, *result.quantitative);
  else
    text += "null";
  text += ",\"missing_prob_events\":";
  append_string_list(text, result.missing_prob_events);
  text += ",\"node_probabilities\":[";
  for (std::size_t i = 0; i < result.node_probabilities.size(); ++i) {
    if (i) text += ',';
    text += "{\"node_id\":";
    append_json_string(text, result.node_probabilities[i].node_id);
    text += ",\"prob\":";
    append_json_number(text, result.node_probabilities[i].prob);
    text += '}';
    out.boundary();
  }
  text += "],\"min_cut_sequences\":[";
  for (std::size_t i = 0; i < result.min_cut_sequences.size(); ++i) {
    const CutSequence& s = result.min_cut_sequences[i];
    if (i) text += ',';
    text += "{\"events\":";
    append_string_list(text, s.events);
    text += s.ordered ? ",\"ordered\":true" : ",\"ordered\":false";
    text += ",\"probability\":";
    append_optional_number(text, s.probability);
    text += '}';
    out.boundary();
  }
  text += "],\"cut_sequences_approximate\":";
  text += result.cut_sequences_approximate ? "true" : "false";
  text += '}';
}

std::string to_json(const std::vector<CurvePoint>& curve) {
  std::string text;
  JsonOut out{text, {}};
  write_json(out, curve);
  return text;
}

void write_json(JsonOut& out, const std::vector<CurvePoint>& curve) {
  // Each point takes at most the keys, three numbers and the comma.
  constexpr std::size_t kPointBytes =
      std::string_view("{\"t\":,\"unreliability\":,\"density\":},").size() + 3 * kNumberBytes;
  reserve_for(out, [&] { return 2 + curve.size() * kPointBytes; });
  std::string& text = out.text;
  text += '[';
  for (std::size_t i = 0; i < curve.size(); ++i) {
    if (i) text += ',';
    text += "{\"t\":";
    append_json_number(text, curve[i].t);
    text += ",\"unreliability\":";
    append_json_number(text, curve[i].unreliability);
    text += ",\"density\":";
    append_optional_number(text, curve[i].density);
    text += '}';
    out.boundary();
  }
  text += ']';
}

}  // namespace tovra

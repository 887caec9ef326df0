#include "engine/results.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>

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

void append_set_list(std::string& out, const std::vector<std::vector<std::string>>& sets) {
  out += '[';
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (i) out += ',';
    append_string_list(out, sets[i]);
  }
  out += ']';
}

// Every id written once as a JSON string; sets are then joined from these pieces.
std::vector<std::string> escaped_ids(const IndexedSets& sets) {
  std::vector<std::string> escaped(sets.ids.size());
  for (std::size_t i = 0; i < sets.ids.size(); ++i) append_json_string(escaped[i], sets.ids[i]);
  return escaped;
}

// Bytes of the JSON form of an indexed list, up to the escaping of its ids (a size hint).
std::size_t indexed_size(const IndexedSets* sets) {
  if (!sets) return 0;
  std::size_t total = 2 + 3 * sets->size();
  for (std::uint32_t v : sets->items) total += (v < sets->ids.size() ? sets->ids[v].size() : 0) + 3;
  return total;
}

void append_set_list(std::string& out, const IndexedSets& sets) {
  const std::vector<std::string> escaped = escaped_ids(sets);
  out += '[';
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (i) out += ',';
    out += '[';
    for (std::size_t k = sets.start[i]; k < sets.start[i + 1]; ++k) {
      if (k != sets.start[i]) out += ',';
      out += escaped.at(sets.items[k]);
    }
    out += ']';
  }
  out += ']';
}

void append_optional_number(std::string& out, const std::optional<double>& value) {
  if (value)
    append_json_number(out, *value);
  else
    out += "null";
}

void append_rows(std::string& out, const std::vector<ImportanceRow>& rows) {
  out += '[';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    out += "{\"event\":";
    append_json_string(out, rows[i].event);
    out += ",\"value\":";
    append_json_number(out, rows[i].value);
    out += '}';
  }
  out += ']';
}

void append_quantitative(std::string& out, const Quantitative& q) {
  out += "{\"top_probability\":";
  append_json_number(out, q.top_probability);
  out += ",\"top_probability_std_error\":";
  append_optional_number(out, q.top_probability_std_error);
  out += ",\"cut_set_probability\":[";
  for (std::size_t i = 0; i < q.cut_set_probability.size(); ++i) {
    if (i) out += ',';
    append_json_number(out, q.cut_set_probability[i]);
  }
  out += "],\"birnbaum\":";
  append_rows(out, q.birnbaum);
  out += ",\"fussell_vesely\":";
  append_rows(out, q.fussell_vesely);
  out += ",\"raw\":";
  append_rows(out, q.raw);
  out += ",\"rrw\":";
  append_rows(out, q.rrw);
  out += ",\"mttf\":";
  append_json(out, q.mttf);
  out += '}';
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
    set.reserve(start[i + 1] - start[i]);
    for (std::size_t k = start[i]; k < start[i + 1]; ++k) set.push_back(ids.at(items[k]));
  }
  return out;
}

std::string to_json(const AnalyzeResult& result) { return to_json(result, nullptr, nullptr); }

std::string to_json(const AnalyzeResult& result, const IndexedSets* cut_sets,
                    const IndexedSets* path_sets) {
  std::string out;
  out.reserve(256 + indexed_size(cut_sets) + indexed_size(path_sets) +
              (result.quantitative ? 32 * result.quantitative->cut_set_probability.size() : 0));
  out += "{\"min_cut_sets\":";
  if (cut_sets)
    append_set_list(out, *cut_sets);
  else
    append_set_list(out, result.min_cut_sets);
  out += ",\"min_path_sets\":";
  if (path_sets)
    append_set_list(out, *path_sets);
  else
    append_set_list(out, result.min_path_sets);
  out += ",\"structural_importance\":";
  append_rows(out, result.structural_importance);
  out += ",\"quantitative\":";
  if (result.quantitative)
    append_quantitative(out, *result.quantitative);
  else
    out += "null";
  out += ",\"missing_prob_events\":";
  append_string_list(out, result.missing_prob_events);
  out += ",\"node_probabilities\":[";
  for (std::size_t i = 0; i < result.node_probabilities.size(); ++i) {
    if (i) out += ',';
    out += "{\"node_id\":";
    append_json_string(out, result.node_probabilities[i].node_id);
    out += ",\"prob\":";
    append_json_number(out, result.node_probabilities[i].prob);
    out += '}';
  }
  out += "],\"min_cut_sequences\":[";
  for (std::size_t i = 0; i < result.min_cut_sequences.size(); ++i) {
    const CutSequence& s = result.min_cut_sequences[i];
    if (i) out += ',';
    out += "{\"events\":";
    append_string_list(out, s.events);
    out += s.ordered ? ",\"ordered\":true" : ",\"ordered\":false";
    out += ",\"probability\":";
    append_optional_number(out, s.probability);
    out += '}';
  }
  out += "],\"cut_sequences_approximate\":";
  out += result.cut_sequences_approximate ? "true" : "false";
  out += '}';
  return out;
}

std::string to_json(const std::vector<CurvePoint>& curve) {
  std::string out;
  out.reserve(16 + curve.size() * 64);
  out += '[';
  for (std::size_t i = 0; i < curve.size(); ++i) {
    if (i) out += ',';
    out += "{\"t\":";
    append_json_number(out, curve[i].t);
    out += ",\"unreliability\":";
    append_json_number(out, curve[i].unreliability);
    out += ",\"density\":";
    append_optional_number(out, curve[i].density);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace tovra

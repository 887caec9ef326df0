/*
 * Reduces a list of model names to those that look fit for chat, judging by the name alone, then
 * sorts it and removes duplicates.
 */
#include "app/ai/models.h"

#include <algorithm>

#include "app/ai/dialect.h"

namespace tovra::ai {

bool keep_chat_model(std::string_view name) {
  static constexpr std::string_view kDropped[] = {
      "embed", "whisper", "tts", "cosyvoice", "sambert", "paraformer", "asr", "audio", "speech",
      "voice", "dall-e", "image", "wanx", "ocr", "-math", "-coder", "moderation", "rerank", "bge",
      "gte", "-mt-", "translation", "video", "tokenizer", "realtime", "background", "-202"};
  // The parts are lowercase and match anywhere in the name. "-202" catches dates like
  // "-2024-05-13", whose last segment is too short for the digit test below.
  const std::string m = dialect_support::ascii_lower(name);
  for (std::string_view part : kDropped)
    if (m.find(part) != std::string::npos) return false;
  // A last segment of more than three digits is a date or snapshot number.
  const std::size_t dash = m.rfind('-');
  const std::string_view last = dash == std::string::npos ? std::string_view(m) : std::string_view(m).substr(dash + 1);
  const bool digits = !last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
  // "x-0613" is dropped, while "x-4" and "x-128" stay.
  return !(last.size() > 3 && digits);
}

std::vector<std::string> chat_models(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& n) { return !keep_chat_model(n); });
  std::sort(names.begin(), names.end());
  // unique removes only neighbouring equals, so the sort must come first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace tovra::ai

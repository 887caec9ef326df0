// Model listing and the connection test of the assistant's settings: the chat-model filter,
// the paged list request and the one-token probe. Needs the dialects, the checks, the keys and
// the HTTP layer. Keeps nothing between calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovra::ai {

// Whether a model name looks like a chat model (not speech, image, video, embedding,
// reranking, moderation, translation, code or mathematics, nor a dated snapshot).
bool keep_chat_model(std::string_view name);

// The names that pass the filter, in ascending byte order, each once.
std::vector<std::string> chat_models(std::vector<std::string> names);

}  // namespace tovra::ai

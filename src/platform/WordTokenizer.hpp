#pragma once

#include <memory>
#include <string_view>
#include <vector>

// A word segmenter over ICU's word break rules (with its dictionaries for Chinese and other
// scripts written without spaces). No Qt: used by the pure library code.
namespace pondril {

class WordTokenizer {
public:
    // A segmenter for no particular language.
    WordTokenizer();
    ~WordTokenizer();
    WordTokenizer(const WordTokenizer&) = delete;
    WordTokenizer& operator=(const WordTokenizer&) = delete;

    // Replaces `out` with the segments of the UTF-8 `text` between its word boundaries, in text
    // order, as views into `text`. Runs of white space and punctuation are segments too: which
    // of them count as words is the caller's choice (ICU's own word status calls a number sign
    // such as ① or ½ "none", which a word filter may well keep).
    void words(std::string_view text, std::vector<std::string_view>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pondril

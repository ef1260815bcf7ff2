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

    // Replaces `out` with the word tokens of the UTF-8 `text`, in text order, as views into
    // `text`. White space, punctuation and symbols between words are not tokens.
    void words(std::string_view text, std::vector<std::string_view>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pondril

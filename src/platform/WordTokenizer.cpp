#include "platform/WordTokenizer.hpp"

#include <unicode/brkiter.h>
#include <unicode/localpointer.h>
#include <unicode/locid.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace pondril {

struct WordTokenizer::Impl {
    std::unique_ptr<icu::BreakIterator> iterator;
    icu::LocalUTextPointer text; // reopened over each new text, so segmenting allocates nothing
    std::u16string units;        // the text in UTF-16, which ICU segments fastest

    // Segments `opened`, a view of `text`; `toUtf8` turns a boundary into a byte offset.
    template <class ToUtf8>
    void collect(std::string_view text, UText* opened, ToUtf8 toUtf8,
                 std::vector<std::string_view>& out) {
        UErrorCode status = U_ZERO_ERROR;
        iterator->setText(opened, status);
        if (U_FAILURE(status))
            return;
        std::size_t start = 0;
        iterator->first();
        for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
             end = iterator->next()) {
            std::size_t to = toUtf8(end);
            out.push_back(text.substr(start, to - start));
            start = to;
        }
    }
    // Opens the kept UText over new content; false when ICU refuses.
    template <class Open> bool reopen(Open open) {
        UErrorCode status = U_ZERO_ERROR;
        UText* opened = open(text.getAlias(), &status);
        if (opened != nullptr && opened != text.getAlias())
            text.adoptInstead(opened);
        return U_SUCCESS(status) && opened != nullptr;
    }
};

WordTokenizer::WordTokenizer() : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    impl_->iterator.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        impl_->iterator.reset();
}

WordTokenizer::~WordTokenizer() = default;

void WordTokenizer::words(std::string_view text, std::vector<std::string_view>& out) {
    out.clear();
    if (!impl_->iterator || text.empty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    std::u16string& units = impl_->units;
    units.resize(text.size()); // UTF-16 never needs more units than UTF-8 has bytes
    int32_t length = 0;
    u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_SUCCESS(status)) {
        if (!impl_->reopen([&](UText* ut, UErrorCode* s) {
                return utext_openUChars(ut, units.data(), length, s);
            }))
            return;
        // Boundaries come in increasing order: walk the units once, counting UTF-8 bytes.
        int32_t unit = 0;
        std::size_t byte = 0;
        auto toUtf8 = [&](int32_t boundary) {
            for (; unit < boundary; ++unit) {
                char16_t u = units[static_cast<std::size_t>(unit)];
                if (U16_IS_LEAD(u)) {
                    byte += 4;
                    ++unit;
                } else {
                    byte += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
                }
            }
            return byte;
        };
        impl_->collect(text, impl_->text.getAlias(), toUtf8, out);
        return;
    }
    // Ill-formed UTF-8 has no exact UTF-16 form: segment the bytes themselves.
    if (!impl_->reopen([&](UText* ut, UErrorCode* s) {
            return utext_openUTF8(ut, text.data(), static_cast<int64_t>(text.size()), s);
        }))
        return;
    impl_->collect(
        text, impl_->text.getAlias(),
        [](int32_t boundary) { return static_cast<std::size_t>(boundary); }, out);
}

} // namespace pondril

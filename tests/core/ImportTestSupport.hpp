#pragma once

// Shared by the import tests: zip archives written with libzip, and checks on import results.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

#include "import/MapImport.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace pondril::test {

struct ZipEntry {
    std::string name;
    std::string bytes;
    const char* password = nullptr; // encrypts the entry when given
};

inline void closeOrThrow(zip_t* z) {
    if (zip_close(z) != 0) {
        std::string message = zip_strerror(z);
        zip_discard(z);
        throw std::runtime_error("zip_close: " + message);
    }
}

inline zip_t* createArchive(const std::filesystem::path& file) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        throw std::runtime_error("zip_open failed");
    return z;
}

inline void writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    zip_t* z = createArchive(file);
    for (const auto& e : entries) {
        // The entries outlive zip_close, so the source can point at their bytes.
        zip_source_t* source = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
        zip_int64_t index = zip_file_add(z, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw std::runtime_error("zip_file_add: " + e.name);
        if (e.password && zip_file_set_encryption(z, static_cast<zip_uint64_t>(index),
                                                  ZIP_EM_AES_256, e.password) != 0)
            throw std::runtime_error("zip_file_set_encryption failed");
    }
    closeOrThrow(z);
}

namespace detail {

// A source of `size` zero bytes made on the fly, so a huge entry costs no memory to write.
struct Zeros {
    std::uint64_t size = 0;
    std::uint64_t done = 0;
    zip_error_t error{};
};

inline zip_int64_t zeros(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* z = static_cast<Zeros*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        z->done = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        zip_uint64_t n = std::min<zip_uint64_t>(length, z->size - z->done);
        std::memset(data, 0, n);
        z->done += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = z->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&z->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&z->error);
        delete z;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        return -1;
    }
}

} // namespace detail

// An archive of one entry holding `size` zero bytes, deflated quickly.
inline void writeZipOfZeros(const std::filesystem::path& file, const std::string& name,
                            std::uint64_t size) {
    zip_t* z = createArchive(file);
    auto* state = new detail::Zeros{size, 0, {}};
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(z, detail::zeros, state);
    zip_int64_t index = zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0)
        throw std::runtime_error("zip_file_add failed");
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    closeOrThrow(z);
}

// The error that `action` throws, or nothing when it throws none.
inline std::optional<Error> thrownError(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e;
    }
    return std::nullopt;
}

// The code of the "pondril" error that `action` throws; -1 for another domain, 0 for none.
inline int pondrilCode(const std::function<void()>& action) {
    std::optional<Error> error = thrownError(action);
    if (!error)
        return 0;
    return error->domain() == "pondril" ? error->code() : -1;
}

// What the user is shown of the "pondril" error `code` that `action` must throw.
inline void expectPondrilError(const std::function<void()>& action, int code,
                               const std::string& shown) {
    std::optional<Error> error = thrownError(action);
    ASSERT_TRUE(error) << "no error " << code;
    EXPECT_EQ(error->domain(), "pondril");
    EXPECT_EQ(error->code(), code);
    EXPECT_EQ(error->displayText(), shown);
}

inline const char* const standingWarning =
    "主题样式、跨节点关系、任务等尚未转换；原文件已附在每份导入图的根节点资料中。";

// Every successful import lists the standing warning first, and the list is sorted and distinct.
inline void expectWarningsSorted(const MapImportResult& result) {
    ASSERT_FALSE(result.warnings.empty());
    EXPECT_EQ(result.warnings.front(), standingWarning);
    for (std::size_t i = 1; i < result.warnings.size(); ++i)
        EXPECT_LT(result.warnings[i - 1], result.warnings[i]);
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (std::filesystem::exists(folder))
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string fixture(const std::string& name) {
    return readWholeFile(std::filesystem::path(PONDRIL_FIXTURES) / "import" / name);
}

} // namespace pondril::test

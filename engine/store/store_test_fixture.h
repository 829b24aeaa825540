#pragma once
// A fresh cache and save folder per test, and the object cache reset before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/store/object_cache.h"

// The object cache's file layer fails every write and rename of a file meant for `folder` with the error the
// returned switch holds (0 lets them through again), as a full disk or a folder that cannot be written does. Until
// objCacheReset (or another hook).
inline std::shared_ptr<std::atomic<int>> failCacheWritesUnder(const std::string& folder, int error) {
    auto failing = std::make_shared<std::atomic<int>>(error);
    objCacheSetWriteHook([inside = folder + "/", failing](const std::string& path) {
        return path.compare(0, inside.size(), inside) == 0 ? failing->load() : 0;
    });
    return failing;
}

class StoreTest : public ::testing::Test {
public:
    void SetUp() override {
        objCacheReset();
        char tmpl[] = "/tmp/vx_store_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        cache = root + "/Cache";
        save = root + "/Save";
        std::filesystem::create_directories(cache);
        std::filesystem::create_directories(save);
    }
    void TearDown() override {
        objCacheReset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    static PtpObjectInfoStruct record(uint32_t id, const char* name, uint64_t captureDate = 1000) {
        PtpObjectInfoStruct r{};
        std::memset(&r, 0, sizeof r);
        r.objectId = id;
        std::strncpy(r.fileName, name, sizeof r.fileName - 1);
        r.fileNameLength = static_cast<uint16_t>(std::strlen(r.fileName) + 1);
        r.captureDate = captureDate;
        return r;
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    // Every file name in a folder, sorted.
    static std::vector<std::string> listing(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    static const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
    static std::shared_ptr<std::atomic<int>> failWritesUnder(const std::string& folder, int error) {
        return failCacheWritesUnder(folder, error);
    }
    // A camera object of this size, its capture date its own.
    static PtpObjectInfoStruct picture(uint32_t id, const char* name, uint32_t size) {
        PtpObjectInfoStruct r = record(id, name, 1000 + id);
        r.objectCompressedSize = size;
        return r;
    }
    // The cache opened as a start opens it: its folders, then the naming.
    static void openAt(const std::string& cache, const std::string& save, const std::string& prefix = "") {
        objCacheOpen(cache, save);
        objCacheSetSaveFolder(save);
        objCacheSetFileNamePrefix(prefix, false);
    }
    // Every name in a folder, hidden temporaries too; none when the folder is not there.
    static std::vector<std::string> everything(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root, cache, save;
};

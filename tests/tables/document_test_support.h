/*
 * Gives each test its own temporary folder, named after its suite and test, made in SetUp and
 * removed in TearDown; put writes a file there atomically and returns its path.
 */
#pragma once
// A scratch folder per test for the table document tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/atomic_file.h"

inline std::string bytes_of(const std::filesystem::path& f) { return *quorvel::read_file_bytes(f); }

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("quorvel_" + std::string(info->test_suite_name()) + "_" + info->name());
        // Clears whatever an earlier run of the same test left behind.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path file(const char* name) const { return dir_ / name; }
    std::filesystem::path put(const char* name, const std::string& text) const {
        // A failed write is reported, but the path is still returned.
        EXPECT_TRUE(quorvel::write_file_atomic(file(name), text).ok());
        return file(name);
    }
    std::filesystem::path dir_;
};

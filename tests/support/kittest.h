// Test support: a started kit around each test, with a fresh game directory
// and root directory, and the kit's globals put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "tests/support/fixture.h"

using namespace hostkit;

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitStartup();
        GameDirectory = game.c_str();
        RootDirectory = root.c_str();
    }
    void TearDown() override {
        KitShutdown();
        GameDirectory = ".";
        RootDirectory = ".";
        LogFile = nullptr;
        WarnMissingOptionalFiles = 0;
    }
    GameDir game;
    GameDir root;
};

// The kit's log sent to a temporary file, so a test can read what was reported.
class CapturedLog {
public:
    void Start() {
        fp_ = tmpfile();
        LogFile = fp_;
    }
    void Stop() {
        if (fp_) fclose(fp_);
        fp_ = nullptr;
    }
    FILE* stream() const { return fp_; }
    // Everything written so far.
    std::string All() { return ReadFrom(0); }
    // What was written since the last call of New.
    std::string New() {
        std::string text = ReadFrom(seen_);
        seen_ = ftell(fp_);
        return text;
    }

private:
    std::string ReadFrom(long offset) {
        fflush(fp_);
        fseek(fp_, offset, SEEK_SET);
        std::string text;
        for (int c; (c = fgetc(fp_)) != EOF;) text += static_cast<char>(c);
        fseek(fp_, 0, SEEK_END);
        return text;
    }
    FILE* fp_ = nullptr;
    long seen_ = 0;
};

// A started kit whose log goes to a temporary file from the start of each
// test: Log() has everything reported, NewLog() what came since its last call.
class LoggedKitTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        captured.Start();
    }
    void TearDown() override {
        KitTest::TearDown();
        captured.Stop();
    }
    std::string Log() { return captured.All(); }
    std::string NewLog() { return captured.New(); }
    CapturedLog captured;
};

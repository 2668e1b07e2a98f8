// Test support: a started kit around each test, with a fresh game directory
// and root directory, and the kit's globals put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "tests/support/fixture.h"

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

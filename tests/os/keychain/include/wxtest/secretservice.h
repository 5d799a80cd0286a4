#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <optional>

namespace wxtest {

// Why the keychain tests cannot run here, or nothing when this process runs inside the
// private Secret Service that with-secret-service.sh starts. Outside it the tests refuse
// to run, so that they never write to or lock the user's own keyring.
std::optional<QString> secretServiceUnavailableReason();

// Locks every keyring of the session's Secret Service, as a screen lock does.
bool lockSecretService();

// Deletes the keyring behind the alias "default": the service runs on with none, as a
// fresh session's gnome-keyring does before its login keyring exists.
bool deleteDefaultKeyring();

// A test that needs the private Secret Service; skips with the reason when there is none.
class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto reason = secretServiceUnavailableReason())
            GTEST_SKIP() << reason->toStdString();
    }
};

} // namespace wxtest

// The secret store: a secret stored under a name reads back and can be
// removed; without a secret service every call fails instead of waiting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "platform/ui/secret_store.h"

TEST(SecretStore, SecretsRoundTripWhereAServiceRuns) {
  if (!AfxSecretStoreAvailable()) {
    // Run by secret_service_session.sh, a service was started for the test.
    if (std::getenv("ZORV_REQUIRE_SECRET_SERVICE")) FAIL() << "the private secret service does not answer";
    GTEST_SKIP() << "no secret service on this desktop (the test_platform_ui_secret_service run starts one)";
  }
  const std::string name = "zorv-test-" + std::to_string(::getpid());
  ASSERT_TRUE(AfxStoreSecret(name, "pa ss\xC3\xA9"));
  std::string value;
  ASSERT_TRUE(AfxLookupSecret(name, value));
  EXPECT_EQ(value, "pa ss\xC3\xA9");
  EXPECT_TRUE(AfxDeleteSecret(name));
  EXPECT_FALSE(AfxLookupSecret(name, value));
}

TEST(SecretStore, WithoutASessionBusEveryCallFails) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string keep = saved ? saved : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::string value = "left over", error;
  EXPECT_FALSE(AfxSecretStoreAvailable());
  EXPECT_FALSE(AfxStoreSecret("x", "y", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(AfxLookupSecret("x", value));
  EXPECT_EQ(value, "");
  if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
}

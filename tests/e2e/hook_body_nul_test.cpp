// A NUL byte does not end a hook body: what follows it is part of the body, which then is no
// report at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host_process.hpp"

namespace lt::test {
namespace {

TEST(HookBodyWithNul, ArmsNothing) {
  HostProcess host;
  ASSERT_NE(host.wait_for_port(), 0) << host.stderr_text();
  const std::string bodies[] = {std::string(R"({"session":"n","pid":1})") + '\0' + "junk",
                                std::string(R"({"session":"n","pid":1})") + '\0'};
  for (const std::string& body : bodies) {
    const HttpResponse armed = host.post("/arm", body);
    EXPECT_EQ(armed.status, 204) << armed.body; // the default report: no session, nothing done
    EXPECT_EQ(host.post("/turn/start", body).status, 204);
  }
  const HttpResponse status = host.post("/status", R"({"session":"n"})");
  EXPECT_THAT(status.body, testing::HasSubstr(R"("armed":false)"));
  EXPECT_THAT(status.body, testing::HasSubstr(R"("gate":null)"));
  // The same body without the NUL arms the session.
  EXPECT_EQ(host.post("/arm", R"({"session":"n","pid":1})").status, 200);
}

} // namespace
} // namespace lt::test

// The pieces of `trell` that need no host: its JSON reader, the HTTP answer reader, the lines it
// prints and the files it shares with the host.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "link_test_support.hpp"
#include "trell/host_files.hpp"
#include "trell/http_post.hpp"
#include "trell/json_lite.hpp"
#include "trell/process_tree.hpp"
#include "trell/replies.hpp"

namespace fs = std::filesystem;
using namespace lt::trell;
using lt::testing::ScopedEnv;
using lt::testing::TempDir;
using lt::testing::write_file;

TEST(TrellJson, ReadsTopLevelMembersOnly) {
  const auto m = read_object_members(
      R"( {"tool_input":{"session_id":"inner","x":[1,{"y":"}"}]},"session_id":"ab\"c\u00e9\ud83c\udfb2",)"
      R"("n":-1.5e3,"t":true,"f":false,"z":null} )");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->at("session_id").text, "ab\"cé🎲");
  EXPECT_EQ(m->at("tool_input").kind, JsonScalar::Kind::Nested);
  EXPECT_EQ(m->at("n").text, "-1.5e3");
  EXPECT_EQ(m->at("t").kind, JsonScalar::Kind::True);
  EXPECT_EQ(m->at("f").kind, JsonScalar::Kind::False);
  EXPECT_EQ(m->at("z").kind, JsonScalar::Kind::Null);
}

TEST(TrellJson, RefusesWhatIsNotOneObject) {
  for (const char* bad : {"", "[]", "\"s\"", "{", "{\"a\":1,}", "{\"a\" 1}", "{\"a\":01}",
                          "{\"a\":\"\\ud800\"}", "{\"a\":\"x\ny\"}", "{} {}", "{\"a\":tru}"}) {
    EXPECT_FALSE(read_object_members(bad).has_value()) << bad;
  }
  std::string deep = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_FALSE(read_object_members(deep).has_value());
}

TEST(TrellJson, QuotesForTheRequestBody) {
  EXPECT_EQ(json_quote("a\"b\\c\n\x01é"), "\"a\\\"b\\\\c\\u000a\\u0001é\"");
  // What json_quote writes reads back as the same text.
  const std::string odd = "x\"\\\t\x1f{}";
  EXPECT_EQ(read_object_members("{\"k\":" + json_quote(odd) + "}")->at("k").text, odd);
}

TEST(HttpAnswer, LengthChunkedAndIncomplete) {
  struct Case {
    std::string raw;
    bool closed;
    std::optional<int> status;
    std::string body;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Type: x\r\n\r\n{}xy", false, 200, "{}xy"},
      {"HTTP/1.1 200 OK\r\ncontent-length:  2 \r\n\r\n{", false, std::nullopt, ""},
      {"HTTP/1.1 204 No Content\r\nServer: x\r\n\r\n", false, 204, ""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n",
       false, 200, "abcde"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", false, std::nullopt,
       ""},
      {"HTTP/1.1 200 OK\r\n\r\nto the end", false, std::nullopt, ""},
      {"HTTP/1.1 200 OK\r\n\r\nto the end", true, 200, "to the end"},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, 404, ""},
      {"garbage\r\n\r\n", true, std::nullopt, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5", true, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto a = parse_http_answer(c.raw, c.closed);
    ASSERT_EQ(a.has_value(), c.status.has_value()) << c.raw;
    if (a) {
      EXPECT_EQ(a->status, *c.status) << c.raw;
      EXPECT_EQ(a->body, c.body) << c.raw;
    }
  }
}

TEST(TrellReplies, OneGermanLinePerAnswer) {
  const std::string status =
      R"({"always":false,"armed":true,"claudeMissing":true,"game":"chess","gameName":"Schach",)"
      R"("gate":"manual","setup":"Plugin 0.4.2 abgelegt · Plugin bei Claude Code angemeldet",)"
      R"("summary":"Zug 12","visible":true})";
  EXPECT_EQ(arm_line(status), "Panel für diese Sitzung an · Spiel: Schach (Zug 12)");
  EXPECT_EQ(status_line(status), "Panel an · Spiel: Schach (Zug 12) · nur wo eingeschaltet · "
                                 "Plugin 0.4.2 abgelegt · Plugin bei Claude Code angemeldet");
  EXPECT_EQ(
      status_line(R"({"always":true,"armed":false,"gameName":"2048","summary":"","setup":""})"),
      "Panel aus · Spiel: 2048 · in jeder Sitzung");
  EXPECT_EQ(always_line(R"({"always":true})"), "Panel kommt jetzt in jeder Sitzung");
  EXPECT_EQ(always_line(R"({"always":false})"),
            "Panel kommt nur noch, wo `trell` es eingeschaltet hat");

  EXPECT_EQ(games_line("·\t2048\t2048\tnoch keine Partie\n▸\tchess\tSchach\tZug 3\n"
                       "·\tminen\tMinen\tnoch keine Partie\n"),
            "Spiele: 2048: noch keine Partie · ▸ chess (Schach): Zug 3 · minen (Minen): noch keine "
            "Partie");

  const SwitchLine ok = switch_line(R"({"game":"minen","gameName":"Minen","summary":""})", "minen");
  EXPECT_TRUE(ok.switched);
  EXPECT_EQ(ok.text, "Jetzt: Minen");
  const SwitchLine unknown = switch_line(status, "Chess");
  EXPECT_FALSE(unknown.switched);
  EXPECT_EQ(unknown.text, "Kein Spiel „Chess“ — zur Wahl: 2048, chess, vier, ausfahrt, minen");
}

TEST(TrellHostFiles, DataDirAndPort) {
  TempDir tmp;
  {
    ScopedEnv xdg("XDG_DATA_HOME", (tmp / "xdg").string());
    EXPECT_EQ(data_dir(), tmp / "xdg/de.quintabrook.lumatrellis");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "relative/dir");
    ScopedEnv home("HOME", tmp.path().string());
    EXPECT_EQ(data_dir(), tmp / ".local/share/de.quintabrook.lumatrellis");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    // Like the host, fall back to the account's home directory.
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(data_dir(), fs::path(pw->pw_dir) / ".local/share/de.quintabrook.lumatrellis");
  }
  struct Case {
    std::optional<std::string> text;
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {{"47823", 47823}, {"1", 1},  {"65535", 65535},
                        {"65536", {}},    {"0", {}}, {"47823\n", {}},
                        {"-1", {}},       {"", {}},  {std::nullopt, {}}};
  for (const auto& c : cases) {
    TempDir dir;
    if (c.text)
      write_file(dir / "port", *c.text);
    EXPECT_EQ(read_port(dir.path()), c.port) << c.text.value_or("(no file)");
  }
}

TEST(TrellHostFiles, SessionMapFindsTheAncestorAndForgets) {
  TempDir data;
  // This test's parent process stands in for Claude Code: the walk starts at our parent.
  const auto parent = static_cast<std::int32_t>(::getppid());
  EXPECT_EQ(find_own_session(data.path()), std::nullopt);
  remember_session(data.path(), parent, "sess-1");
  const auto found = find_own_session(data.path());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->pid, parent);
  EXPECT_EQ(found->session, "sess-1");

  // An entry whose process start time does not match belongs to an earlier process.
  write_file(data / ("sessions/" + std::to_string(parent)), "old-session\n1\n");
  EXPECT_EQ(find_own_session(data.path()), std::nullopt);

  remember_session(data.path(), parent, "sess-2");
  EXPECT_EQ(find_own_session(data.path())->session, "sess-2");
  forget_session(data.path(), parent);
  EXPECT_EQ(find_own_session(data.path()), std::nullopt);
}

TEST(TrellProcessTree, ReadsOurOwnProcess) {
  const auto self = process_info(static_cast<std::int32_t>(::getpid()));
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->parent, static_cast<std::int32_t>(::getppid()));
  EXPECT_GT(self->start_ticks, 0u);
  EXPECT_TRUE(is_shell_name("bash"));
  EXPECT_FALSE(is_shell_name("claude"));
  EXPECT_FALSE(process_info(0).has_value());
}

// The one redactor of secrets in log lines and traces.

#include "libs/redact/redact.h"

#include <gtest/gtest.h>

namespace {

using namespace quillmar::redact;

struct NameCase {
    const char* name;
    // Whether a value under this name has to be masked.
    bool secret;
};

class SecretNames : public ::testing::TestWithParam<NameCase> {};

// Case and separators don't matter, so osPassword, access_token and --password all count as
// secret, while key and sessionId stay plain.
TEST_P(SecretNames, ByTheWordsTheyContain) { EXPECT_EQ(is_secret_name(GetParam().name), GetParam().secret); }

INSTANTIATE_TEST_SUITE_P(Redact, SecretNames,
                         ::testing::Values(NameCase{"password", true}, NameCase{"osPassword", true},
                                           NameCase{"--password", true}, NameCase{"pin", true},
                                           NameCase{"connToken", true}, NameCase{"access_token", true},
                                           NameCase{"code", true}, NameCase{"Password", true}, NameCase{"id", false},
                                           NameCase{"key", false}, NameCase{"msg", false},
                                           NameCase{"sessionId", false}),
                         [](const auto& info) {
                             // Dashes become underscores and the expected outcome is appended:
                             // "--password" runs as "__password_secret", apart from
                             // "password_secret".
                             std::string name = info.param.name;
                             for (auto& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name + (info.param.secret ? "_secret" : "_plain");
                         });

struct TextCase {
    const char* label;
    const char* input;
    // The complete output, not just the masked part, so a change in spacing or member order fails
    // as well.
    const char* expected;
};

class RedactedTexts : public ::testing::TestWithParam<TextCase> {};

// One function handles JSON, JSON held inside a JSON string, header lines and link queries.
// Masking replaces only the value: names, escaping and line ends stay, and a null stays null,
// which still shows that no secret was given. Text that merely starts like JSON comes back
// unchanged. Words such as hash or secret must be the whole name, so fileHash and secretary are
// left alone.
TEST_P(RedactedTexts, MaskSecretsAndKeepTheRest) { EXPECT_EQ(redact_text(GetParam().input), GetParam().expected); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Redact, RedactedTexts,
    ::testing::Values(TextCase{"session json",
                               R"({"type":1,"id":"123","password":"hunter2","forceRelay":null,"connToken":"t0k"})",
                               R"({"type":1,"id":"123","password":"***","forceRelay":null,"connToken":"***"})"},
                      TextCase{"null password kept", R"({"password":null})", R"({"password":null})"},
                      TextCase{"nested objects and arrays", R"({"a":[{"password":"x","b":2}],"c":{"os-password":"y"}})",
                               R"({"a":[{"password":"***","b":2}],"c":{"os-password":"***"}})"},
                      TextCase{"json inside a json text", R"({"peers":"[{\"id\":\"1\",\"password\":\"p\"}]"})",
                               R"({"peers":"[{\"id\":\"1\",\"password\":\"***\"}]"})"},
                      TextCase{"authorization header in json",
                               R"({"Authorization":"Bearer abc","Content-Type":"application/json"})",
                               R"({"Authorization":"***","Content-Type":"application/json"})"},
                      TextCase{"authorization header in text", "GET /api\r\nauthorization: Bearer abc\r\nHost: x",
                               "GET /api\r\nauthorization: ***\r\nHost: x"},
                      TextCase{"link query", "quillmar://connect/123?password=abc&relay",
                               "quillmar://connect/123?password=***&relay"},
                      TextCase{"link query middle", "app://x?key=1&token=zz&a=b", "app://x?key=1&token=***&a=b"},
                      TextCase{"login codes and secret",
                               R"({"type":"email_code","verificationCode":"123456","tfaCode":"654321","secret":"S3")"
                               R"(,"username":"u"})",
                               R"({"type":"email_code","verificationCode":"***","tfaCode":"***","secret":"***")"
                               R"(,"username":"u"})"},
                      TextCase{"peer hash", R"({"username":"ann","hash":"9f86d081","id":"1"})",
                               R"({"username":"ann","hash":"***","id":"1"})"},
                      TextCase{"hashes of a cache inside a json text",
                               R"({"json":"{\"access_token\":\"t\",\"peers\":[{\"id\":\"1\",\"hash\":\"h1\"}]}"})",
                               R"({"json":"{\"access_token\":\"***\",\"peers\":[{\"id\":\"1\",\"hash\":\"***\"}]}"})"},
                      TextCase{"whole names in any case",
                               R"({"HASH":"a","TfaCode":"b","Secret":"c","VERIFICATIONCODE":"d"})",
                               R"({"HASH":"***","TfaCode":"***","Secret":"***","VERIFICATIONCODE":"***"})"},
                      TextCase{"names that only contain those words",
                               R"({"fileHash":"f","secretary":"s","hashes":["h"],"tfa_type":"email"})",
                               R"({"fileHash":"f","secretary":"s","hashes":["h"],"tfa_type":"email"})"},
                      TextCase{"plain text", "nothing to hide", "nothing to hide"},
                      TextCase{"not json after all", "{broken", "{broken"}),
    [](const auto& info) {
        // Labels contain spaces, which googletest does not accept in names: "link query" becomes
        // "link_query". Two labels must not become equal this way.
        std::string name = info.param.label;
        for (auto& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });
// clang-format on

TEST(Redact, ArgumentsWithSecretNamesAreMaskedWhole) {
    // A secret name masks the value whole, even when it is JSON with no secret member inside.
    EXPECT_EQ(redact_argument("password", "{\"a\":1}"), "***");
    EXPECT_EQ(redact_argument("osPassword", "x"), "***");
    EXPECT_EQ(redact_argument("id", "123"), "123");
    // Under a plain name the value is still searched as text, so the token within the JSON is
    // masked and the id kept.
    EXPECT_EQ(redact_argument("json", R"({"access_token":"t","id":1})"), R"({"access_token":"***","id":1})");
}

// Options travel as two arguments, one with the option's name and one with its value. The name
// "value" reveals nothing, so the decision rests on what the key argument contains.
TEST(Redact, TheValueOfASecretOptionKeyIsMasked) {
    using Args = std::vector<std::pair<std::string, std::string>>;
    // "bot" and "2fa" are secret as option keys, although neither contains a word like password or
    // token.
    EXPECT_EQ(redact_arguments(Args{{"key", "bot"}, {"value", "123:abc"}}), (Args{{"key", "bot"}, {"value", "***"}}));
    // The short names k and v are treated as the same kind of pair.
    EXPECT_EQ(redact_arguments(Args{{"k", "access_token"}, {"v", "t"}}), (Args{{"k", "access_token"}, {"v", "***"}}));
    EXPECT_EQ(redact_arguments(Args{{"key", "theme"}, {"value", "dark"}}), (Args{{"key", "theme"}, {"value", "dark"}}));
    // Arguments beside the pair are judged on their own, so the id keeps its value.
    EXPECT_EQ(redact_arguments(Args{{"id", "1"}, {"key", "2fa"}, {"value", "SECRET"}}),
              (Args{{"id", "1"}, {"key", "2fa"}, {"value", "***"}}));
}

TEST(Redact, CommandLinesMaskTheValueAfterASecretFlag) {
    // The flag itself stays readable and only the one argument after it is masked; "123" follows a
    // plain flag and is kept.
    EXPECT_EQ(redact_command_line({"--connect", "123", "--password", "pw", "--relay"}),
              (std::vector<std::string>{"--connect", "123", "--password", "***", "--relay"}));
    // Arguments that follow no secret flag still go through the text masking, which finds the
    // password inside the JSON.
    EXPECT_EQ(redact_command_line({"multi_window", "1", R"({"type":1,"password":"pw"})"}),
              (std::vector<std::string>{"multi_window", "1", R"({"type":1,"password":"***"})"}));
    // A secret flag at the end has no value after it, so nothing is masked and nothing is added.
    EXPECT_EQ(redact_command_line({"--password"}), std::vector<std::string>{"--password"});
}

}  // namespace

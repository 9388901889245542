// SPDX-License-Identifier: GPL-2.0-or-later
// The calls log's lines: every key in its place, strings escaped so that
// any profile name gives valid JSON, times with milliseconds and offset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "calls_json.h"
#include "logfile.h"

namespace {

// The local time zone set to tz for the test's span.
struct zone {
    explicit zone(const char *tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~zone()
    {
        unsetenv("TZ");
        tzset();
    }
};

std::string line(const calls_call *c, int64_t awayMs)
{
    char out[CALLS_JSON_MAX];
    calls_json_line(c, awayMs, out, sizeof out);
    return out;
}

// The times of the lines, as JSON logs write them (logfile_time).
TEST(CallsJson, TimesWithOffset)
{
    const struct { const char *tz; int64_t ms; const char *expected; } cases[] = {
        {"UTC0", 1766080664123, "2025-12-18T17:57:44.123+00:00"},
        {"CET-1", 1766080664007, "2025-12-18T18:57:44.007+01:00"},
        {"<-0330>3:30", 1766080664999, "2025-12-18T14:27:44.999-03:30"},
        {"UTC0", 0, "1970-01-01T00:00:00.000+00:00"},
    };
    for (const auto &c : cases) {
        zone z(c.tz);
        char out[40];
        logfile_time(c.ms, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.tz;
    }
}

TEST(CallsJson, EveryKey)
{
    zone z("UTC0");
    calls_call c = {};
    c.gtc = {0x2491, "Harbour network", 17, 170012500, true, 32, 1201, 1305, false};
    c.startWall = 1766080664123;
    c.endWall = 1766080676500;
    c.followed = true;
    c.ended = "clear";
    EXPECT_EQ(line(&c, -1),
              "{\"start\":\"2025-12-18T17:57:44.123+00:00\",\"end\":\"2025-12-18T17:57:56.500+00:00\","
              "\"sys\":\"0x2491\",\"network\":\"Harbour network\",\"chan\":17,\"freq_hz\":170012500,"
              "\"prefix\":32,\"from\":1201,\"to\":1305,\"kind\":\"voice\",\"emergency\":false,"
              "\"followed\":true,\"why_not\":null,\"ended\":\"clear\",\"away_s\":null}");
    c.gtc.network = nullptr;
    c.gtc.data = true;
    c.emergency = true;
    c.followed = false;
    c.whyNot = "lower priority";
    c.ended = "max-call";
    const std::string l = line(&c, 12345);
    EXPECT_NE(l.find("\"network\":null,"), std::string::npos) << l;
    EXPECT_NE(l.find("\"kind\":\"data\",\"emergency\":true,\"followed\":false,\"why_not\":\"lower priority\","
                     "\"ended\":\"max-call\",\"away_s\":12.345}"),
              std::string::npos)
        << l;
    EXPECT_NE(line(&c, 7).find("\"away_s\":0.007}"), std::string::npos);
}

TEST(CallsJson, NamesEscaped)
{
    const struct { const char *name, *expected; } cases[] = {
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"tab\there\nnl\x01\x1f\x7f", "\"tab\\u0009here\\u000anl\\u0001\\u001f\\u007f\""},
        {"Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x93\xbb", "\"Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x93\xbb\""},
        {"bad \xff \xc3( \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 end",
         "\"bad \\ufffd \\ufffd( \\ufffd\\ufffd \\ufffd\\ufffd\\ufffd \\ufffd\\ufffd\\ufffd\\ufffd end\""},
        {"cut \xe2\x82", "\"cut \\ufffd\\ufffd\""},
    };
    for (const auto &c : cases) {
        calls_call call = {};
        call.gtc.network = c.name;
        call.ended = "exit";
        const std::string l = line(&call, -1);
        const std::string want = std::string("\"network\":") + c.expected + ",";
        EXPECT_NE(l.find(want), std::string::npos) << l;
    }
}

TEST(CallsJson, LongestNameFits)
{
    std::string name(254, '\x01');
    calls_call c = {};
    c.gtc.network = name.c_str();
    c.whyNot = "receiver unreachable";
    c.ended = "reassigned";
    const std::string l = line(&c, 99999999);
    EXPECT_EQ(l.back(), '}');
    EXPECT_LT(l.size(), CALLS_JSON_MAX);
}

}  // namespace

// The pieces of the HTTP client that read what servers send: the chunked
// decoder, the multipart stream reader and the WWW-Authenticate parser, and
// the Digest answer against the examples of RFC 7616 and RFC 2617. Each fed
// whole and one byte at a time, since a reply arrives in any pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Diagnostics.h>

#include "ChunkedDecoder.h"
#include "HttpAuth.h"
#include "MultipartReader.h"

namespace
{

// #pragma mark - chunked

struct ChunkCase {
    // Becomes part of the generated test's name, so it must be unique in the table and hold just
    // letters, digits and underscores, as gtest requires.
    const char* name;
    std::string coded;
    // Either outcome is final: false means that the decoder must report failure, not merely that
    // it waits for more input.
    bool done;
    std::string body;
    size_t rest; // bytes left after the body's end
};

class Chunked : public testing::TestWithParam<ChunkCase>
{
};

// Feeds the coded text in slices of the given size and returns the decoded bytes. The sum of
// Feed's results goes to taken, which lets the caller work out how much of the input lies beyond
// the body. The loop always moves on by a whole slice, so it relies on Feed using up all of a
// slice unless the decoder has finished or failed.
std::string Decode(const std::string& coded, size_t piece, ChunkedDecoder* decoder, size_t* taken)
{
    std::string body;
    *taken = 0;
    for (size_t i = 0; i < coded.size() && !decoder->Done() && !decoder->Failed(); i += piece) {
        // The last slice may be shorter: 13 bytes in slices of 3 end with a slice of 1.
        size_t n = std::min(piece, coded.size() - i);
        *taken += decoder->Feed(coded.data() + i, n, [&](const char* d, size_t s) {
            // The output may come in several calls, even for one chunk, so it is appended and
            // compared only at the end. Returning true lets decoding continue.
            body.append(d, s);
            return true;
        });
    }
    return body;
}

TEST_P(Chunked, DecodesInAnyPieces)
{
    const ChunkCase& c = GetParam();
    // One more than the length gives the whole input in a single Feed, while 1 puts a break
    // between any two bytes, so also inside a CR LF pair or a size. With 3 the breaks fall at
    // changing places within the chunks.
    for (size_t piece : {c.coded.size() + 1, (size_t)1, (size_t)3}) {
        ChunkedDecoder decoder;
        size_t taken;
        std::string body = Decode(c.coded, piece, &decoder, &taken);
        EXPECT_EQ(decoder.Done(), c.done) << piece;
        EXPECT_EQ(decoder.Failed(), !c.done) << piece;
        // A failed decoder may already have handed out some data, as with a chunk that proves
        // longer than its size, so the body and the count are checked for complete streams alone.
        if (c.done) {
            EXPECT_EQ(body, c.body) << piece;
            EXPECT_EQ(decoder.Decoded(), (int64)c.body.size());
            // In the Trailers row the four bytes of "NEXT" must stay unconsumed. Fed whole, this
            // tests Feed's return value; fed by single bytes, it tests that Done turns true right
            // at the final line break.
            EXPECT_EQ(c.coded.size() - taken, c.rest) << piece;
        }
    }
}

// Sizes are hexadecimal: in HexBothCases "a" and "A" each announce 10 bytes, 20 together. The
// Overflow size has 17 digits and equals 2 to the 64th, one more than 64 bits can hold. The two
// Endless rows are refused for length alone: the extension does end after 5000 characters, and the
// trailer never ends, so without a limit the decoder would just keep waiting.
INSTANTIATE_TEST_SUITE_P(
    Table, Chunked,
    testing::Values(
        ChunkCase{"Plain", "5\r\nhello\r\n0\r\n\r\n", true, "hello", 0},
        ChunkCase{"HexBothCases", "a\r\n0123456789\r\nA\r\nabcdefghij\r\n0\r\n\r\n", true,
                  "0123456789abcdefghij", 0},
        ChunkCase{"Extensions", "3;name=\"v;x\"\r\nabc\r\n0;last\r\n\r\n", true, "abc", 0},
        ChunkCase{"SpaceBeforeExtension", "3 ;x\r\nabc\r\n0\r\n\r\n", true, "abc", 0},
        ChunkCase{"Trailers", "3\r\nabc\r\n0\r\nX-A: 1\r\nX-B: 2\r\n\r\nNEXT", true, "abc", 4},
        ChunkCase{"BareLineFeeds", "3\nabc\n0\n\n", true, "abc", 0},
        ChunkCase{"LeadingZeros", "0003\r\nabc\r\n000\r\n\r\n", true, "abc", 0},
        ChunkCase{"EmptyBody", "0\r\n\r\n", true, "", 0},
        ChunkCase{"NoDigits", "\r\nabc\r\n", false, "", 0},
        ChunkCase{"JunkAfterSize", "3x\r\nabc\r\n0\r\n\r\n", false, "", 0},
        ChunkCase{"MinusSize", "-3\r\nabc\r\n0\r\n\r\n", false, "", 0},
        ChunkCase{"DataLongerThanSize", "2\r\nabc\r\n0\r\n\r\n", false, "", 0},
        ChunkCase{"CrWithoutLf", "3\rabc\r\n0\r\n\r\n", false, "", 0},
        ChunkCase{"Overflow", "10000000000000000\r\n", false, "", 0},
        ChunkCase{"EndlessExtension", "1;" + std::string(5000, 'x') + "\r\n", false, "", 0},
        ChunkCase{"EndlessTrailers", "0\r\n" + std::string(70000, 'x'), false, "", 0}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

// The callback's false is the way for a receiver to abandon a body. It must leave the decoder
// failed, even though the coded text itself is well formed and complete.
TEST(ChunkedDecoder, OutputCanStopIt)
{
    ChunkedDecoder decoder;
    std::string coded = "5\r\nhello\r\n0\r\n\r\n";
    decoder.Feed(coded.data(), coded.size(), [](const char*, size_t) { return false; });
    EXPECT_TRUE(decoder.Failed());
}

// #pragma mark - multipart

std::string Part(const std::string& body, bool withLength, const char* boundary = "--frame")
{
    // The boundary is written as given, so the caller supplies the leading dashes, unlike the name
    // passed to the reader's constructor in most tests here.
    std::string part = std::string(boundary) + "\r\nContent-Type: image/jpeg\r\n";
    if (withLength)
        part += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // The line break after the body belongs to the delimiter that follows. It is not counted in
    // Content-Length and must not show up in the part that is read.
    return part + "\r\n" + body + "\r\n";
}

// Asks for a part after each slice, as a viewer would between network reads. The reader holds one
// finished part, so if two end within the same slice only the later is returned. A slice shorter
// than a part therefore loses nothing.
std::vector<std::string> ReadAll(MultipartReader& reader, const std::string& stream, size_t piece)
{
    std::vector<std::string> parts;
    for (size_t i = 0; i < stream.size(); i += piece) {
        EXPECT_TRUE(reader.Feed(stream.data() + i, std::min(piece, stream.size() - i)))
            << reader.Error();
        std::string part;
        BString type;
        // False simply means that no new part has been finished since the last call, which is the
        // usual result with slices of one byte.
        if (reader.TakeNewest(&part, &type)) {
            EXPECT_STREQ(type.String(), "image/jpeg");
            parts.push_back(part);
        }
    }
    return parts;
}

TEST(MultipartReader, PartsWithAndWithoutLengthsInAnyPieces)
{
    // A body may hold the boundary's text when a length delimits it, and
    // line breaks of its own either way.
    const std::string a = "\xff\xd8 first\r\n--frame inside \xff\xd9";
    const std::string b = "second\r\n\r\nline";
    for (bool withLength : {true, false}) {
        // Without a length the first boundary line found ends the body, so the text holding
        // "--frame" can't be used there and "plain" takes its place. The text before the first
        // boundary must be skipped, and the closing "--frame--" is what makes Ended true.
        std::string stream = "preamble\r\n" + Part(withLength ? a : "plain", withLength) +
                             Part(b, withLength) + "--frame--\r\n";
        for (size_t piece : {stream.size(), (size_t)1, (size_t)7}) {
            MultipartReader reader("frame", 1 << 20);
            std::vector<std::string> parts = ReadAll(reader, stream, piece);
            // Fed at once, the first part is replaced before anyone takes it.
            if (piece == stream.size())
                parts.insert(parts.begin(), withLength ? a : "plain");
            // Stops here on a wrong count, since the lines below index the vector.
            ASSERT_EQ(parts.size(), 2u) << withLength << " " << piece;
            EXPECT_EQ(parts[0], withLength ? a : "plain");
            EXPECT_EQ(parts[1], b);
            EXPECT_TRUE(reader.Ended());
        }
    }
}

TEST(MultipartReader, KeepsOnlyTheNewestAndTheBoundaryWithItsDashes)
{
    // Cameras also name the boundary with its leading "--" and send it so.
    std::string stream;
    // Even numbers carry a length and odd ones don't, so the reader has to switch between both
    // ways of finding a part's end within one stream.
    for (int i = 0; i < 50; i++)
        stream += Part("frame " + std::to_string(i), i % 2 == 0, "--myboundary");
    stream += "--myboundary\r\n"; // the next part begins: the last one is whole
    // The name already has its dashes and the stream repeats it as it is. A reader that put
    // another "--" in front would look for "----myboundary" and find no part.
    MultipartReader reader("--myboundary", 1 << 20);
    ASSERT_TRUE(reader.Feed(stream.data(), stream.size())) << reader.Error();
    // Counts finished parts, not those taken: 49 of the 50 were replaced before anyone asked.
    EXPECT_EQ(reader.PartsCompleted(), 50);
    std::string part;
    // The content type is optional for the caller, who may pass NULL.
    ASSERT_TRUE(reader.TakeNewest(&part, NULL));
    EXPECT_EQ(part, "frame 49");
    EXPECT_FALSE(reader.TakeNewest(&part, NULL)); // handed over once
}

// A part's progress can be read while it is still incomplete: 5 of the 10 announced bytes have
// come, and the part isn't offered to the caller before the rest does.
TEST(MultipartReader, ProgressOfThePartBeingRead)
{
    MultipartReader reader("b", 1 << 20);
    std::string head = "--b\r\nContent-Length: 10\r\n\r\n12345";
    ASSERT_TRUE(reader.Feed(head.data(), head.size()));
    EXPECT_TRUE(reader.InPart());
    EXPECT_EQ(reader.PartReceived(), 5);
    EXPECT_EQ(reader.PartLength(), 10);
    EXPECT_FALSE(reader.HasNewest());
}

struct BadStream {
    const char* name;
    std::string bytes;
};

class MultipartRefuses : public testing::TestWithParam<BadStream>
{
};

// The reader gets a cap of 1000 bytes for a part. Each stream is fed in slices of up to 4096 bytes
// and the loop ends at the first refusal, so the test passes wherever in the stream the reader
// gives up.
TEST_P(MultipartRefuses, WithoutTakingMoreMemory)
{
    MultipartReader reader("b", 1000);
    const std::string& s = GetParam().bytes;
    bool ok = true;
    for (size_t i = 0; i < s.size() && ok; i += 4096)
        ok = reader.Feed(s.data() + i, std::min<size_t>(4096, s.size() - i));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(reader.Failed());
}

// A length of 1001 is one over the cap and is refused from the headers, before any body byte.
// Without a length the refusal has to come while the 2000 bytes are being collected. The last two
// rows exceed limits apart from the part cap: headers that go on for 70000 bytes, and 1100000
// bytes in which no boundary turns up.
INSTANTIATE_TEST_SUITE_P(
    Table, MultipartRefuses,
    testing::Values(BadStream{"PartOverTheCapByLength", "--b\r\nContent-Length: 1001\r\n\r\n"},
                    BadStream{"PartOverTheCapWithoutLength",
                              "--b\r\n\r\n" + std::string(2000, 'x')},
                    BadStream{"EndlessHeaders", "--b\r\n" + std::string(70000, 'h')},
                    BadStream{"NoDelimiterAtAll", std::string(1100000, 'j')}),
    [](const testing::TestParamInfo<BadStream>& info) { return std::string(info.param.name); });

TEST(MultipartReader, StreamBoundaryOfTheContentType)
{
    // A type counts as a stream only if it is multipart/x-mixed-replace, in any letter case, and
    // names a boundary that isn't empty. Quotes are removed, but leading dashes stay in the
    // result, as the reader's constructor accepts them.
    struct {
        const char* type;
        const char* boundary; // NULL: no stream
    } cases[] = {
        {"multipart/x-mixed-replace; boundary=frame", "frame"},
        {"Multipart/X-Mixed-Replace;boundary=\"my frame\"", "my frame"},
        {"multipart/x-mixed-replace; charset=x; boundary=--b; y=z", "--b"},
        {"multipart/x-mixed-replace", NULL},
        {"multipart/x-mixed-replace; boundary=", NULL},
        {"multipart/mixed; boundary=frame", NULL},
        {"image/jpeg", NULL},
    };
    for (const auto& c : cases) {
        BString boundary;
        bool stream = MultipartReader::StreamBoundary(c.type, &boundary);
        EXPECT_EQ(stream, c.boundary != NULL) << c.type;
        if (c.boundary != NULL)
            EXPECT_STREQ(boundary.String(), c.boundary) << c.type;
    }
}

// #pragma mark - WWW-Authenticate

struct ChallengeCase {
    // When the scheme is kNone the test returns before it looks at the remaining fields, so their
    // values in such rows have no effect.
    const char* name;
    const char* values;
    AuthChallenge::Scheme scheme; // kNone: nothing to answer
    const char* realm;
    const char* nonce;
    bool sha256;
    bool qop;
    bool stale;
};

class Challenge : public testing::TestWithParam<ChallengeCase>
{
};

// The values hold one or more challenges in a single comma-separated string, as a server may send
// them. The result must not depend on the first one listed: Digest wins over Basic, and SHA-256
// over MD5.
TEST_P(Challenge, ChoosesTheStrongestItCanAnswer)
{
    const ChallengeCase& c = GetParam();
    AuthChallenge chosen;
    bool answerable = ChooseChallenge(c.values, &chosen);
    // Has to stop the test on a mismatch, because the fields of the chosen challenge mean
    // something only when there is one to answer.
    ASSERT_EQ(answerable, c.scheme != AuthChallenge::kNone);
    if (!answerable)
        return;
    EXPECT_EQ(chosen.scheme, c.scheme);
    EXPECT_STREQ(chosen.realm.String(), c.realm);
    EXPECT_STREQ(chosen.nonce.String(), c.nonce);
    EXPECT_EQ(chosen.sha256, c.sha256);
    EXPECT_EQ(chosen.qopAuth, c.qop);
    EXPECT_EQ(chosen.stale, c.stale);
}

// Commas separate both challenges and their parameters, so the parser must tell a new scheme from
// another parameter and leave a comma inside quotes alone, as in the nonce "x,y". A Digest that
// can't be answered is passed over rather than ending the search, which is why Basic is chosen
// after an unknown algorithm. An absent qop is accepted, but one that offers only auth-int is not.
INSTANTIATE_TEST_SUITE_P(
    Table, Challenge,
    testing::Values(
        ChallengeCase{"Basic", "Basic realm=\"cam\"", AuthChallenge::kBasic, "cam", "", false,
                      false, false},
        ChallengeCase{"BasicWithCharset", "basic realm=cam, charset=\"UTF-8\"",
                      AuthChallenge::kBasic, "cam", "", false, false, false},
        ChallengeCase{"DigestOverBasic",
                      "Basic realm=\"b\", Digest realm=\"d\", nonce=\"n1\", qop=\"auth,auth-int\"",
                      AuthChallenge::kDigest, "d", "n1", false, true, false},
        ChallengeCase{"Sha256OverMd5",
                      "Digest realm=\"r\", nonce=\"md5\", algorithm=MD5, qop=auth, "
                      "Digest realm=\"r\", nonce=\"sha\", algorithm=SHA-256, qop=auth",
                      AuthChallenge::kDigest, "r", "sha", true, true, false},
        ChallengeCase{"QuotedEscapes", "Digest realm=\"a \\\"b\\\" c\", nonce=\"x,y\", stale=TRUE",
                      AuthChallenge::kDigest, "a \"b\" c", "x,y", false, false, true},
        ChallengeCase{"OnlyAuthIntIsRefused", "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"",
                      AuthChallenge::kNone, "", "", false, false, false},
        ChallengeCase{"UnknownAlgorithmIsRefused",
                      "Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256",
                      AuthChallenge::kNone, "", "", false, false, false},
        ChallengeCase{"UnknownAlgorithmFallsBackToBasic",
                      "Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256, Basic realm=\"b\"",
                      AuthChallenge::kBasic, "b", "", false, false, false},
        ChallengeCase{"DigestWithoutNonce", "Digest realm=\"r\"", AuthChallenge::kNone, "", "",
                      false, false, false},
        ChallengeCase{"NonceWithLineBreak", "Digest realm=\"r\", nonce=\"a\rb\"",
                      AuthChallenge::kNone, "", "", false, false, false},
        ChallengeCase{"OtherSchemesOnly", "Bearer realm=\"x\", Negotiate abc==",
                      AuthChallenge::kNone, "", "", false, false, false},
        ChallengeCase{"Junk", ",,, =\"\" \"unclosed", AuthChallenge::kNone, "", "", false, false,
                      false}),
    [](const testing::TestParamInfo<ChallengeCase>& info) { return std::string(info.param.name); });

// #pragma mark - the answers

TEST(Authorizer, DigestAnswersTheRfcExamples)
{
    // RFC 7616 section 3.9.1, with MD5 and with SHA-256.
    const char* challenge = "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", "
                            "algorithm=%s, nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                            "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
    // The same challenge is answered once for each algorithm, so only the algorithm name and the
    // digest differ between the two expected headers.
    struct {
        const char* algorithm;
        const char* response;
    } cases[] = {{"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
                 {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"}};
    for (const auto& c : cases) {
        char values[512];
        snprintf(values, sizeof(values), challenge, c.algorithm);
        AuthChallenge chosen;
        ASSERT_TRUE(ChooseChallenge(values, &chosen));
        Authorizer auth;
        auth.SetCredentials("Mufasa", "Circle of Life");
        // The digest covers the client nonce, so it must be fixed before the answer is made; a
        // random one would give a different response on every run.
        auth.SetFixedClientNonce("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
        auth.Take(chosen);
        std::string value = auth.Authorization("GET", "/dir/index.html").String();
        // The whole header is compared, so the order of the fields and their quoting are tested as
        // well: algorithm, qop and nc stand without quotes. Of the two offered qop values, auth is
        // the one used.
        EXPECT_EQ(value, std::string("Digest username=\"Mufasa\", realm=\"http-auth@example.org\", "
                                     "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                                     "uri=\"/dir/index.html\", algorithm=") +
                             c.algorithm + ", response=\"" + c.response +
                             "\", qop=auth, nc=00000001, "
                             "cnonce=\"f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ\", "
                             "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"");
        // The next request of the nonce counts on.
        EXPECT_NE(
            std::string(auth.Authorization("GET", "/dir/index.html").String()).find("nc=00000002"),
            std::string::npos);
    }
}

TEST(Authorizer, DigestOfRfc2617AndFreshClientNonces)
{
    AuthChallenge chosen;
    // No algorithm is named, which means MD5.
    ASSERT_TRUE(ChooseChallenge("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
                                &chosen));
    Authorizer auth;
    // The capital "O" in "Of" matters: the example above spells the password with a small one, and
    // the digest changes with it.
    auth.SetCredentials("Mufasa", "Circle Of Life");
    auth.SetFixedClientNonce("0a4f113b");
    auth.Take(chosen);
    EXPECT_NE(std::string(auth.Authorization("GET", "/dir/index.html").String())
                  .find("response=\"6629fae49393a05397450978507c4ef1\""),
              std::string::npos);

    // Without a fixed client nonce each answer must carry a new one.
    Authorizer fresh;
    fresh.SetCredentials("u", "p");
    fresh.Take(chosen);
    std::string first = fresh.Authorization("GET", "/").String();
    std::string second = fresh.Authorization("GET", "/").String();
    // Takes 40 characters from the field's name on: 8 for the name, the equals sign and the quote,
    // then up to 32 of the value. The request counter stands before this field, so its change from
    // 1 to 2 can't make the two slices differ.
    std::string a = first.substr(first.find("cnonce="), 40);
    std::string b = second.substr(second.find("cnonce="), 40);
    EXPECT_NE(a, b);
}

TEST(Authorizer, BasicIsBase64OfUtf8)
{
    AuthChallenge chosen;
    ASSERT_TRUE(ChooseChallenge("Basic realm=\"cam\", charset=\"UTF-8\"", &chosen));
    Authorizer auth;
    auth.SetCredentials("Aladdin", "open sesame");
    auth.Take(chosen);
    EXPECT_STREQ(auth.Authorization("GET", "/").String(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    // RFC 7617's UTF-8 example: "test" and "123£".
    auth.SetCredentials("test", "123\xc2\xa3");
    // The new credentials apply without another Take: the challenge stays in force. The pound sign
    // goes in as its two UTF-8 bytes, c2 a3, not as the single byte of Latin-1.
    EXPECT_STREQ(auth.Authorization("GET", "/").String(), "Basic dGVzdDoxMjPCow==");
}

// #pragma mark - diagnostics

bigtime_t gNow = 0;
// Stands in for the system clock, in microseconds, so that the test can pass a minute without
// waiting.
bigtime_t FakeClock()
{
    return gNow;
}

TEST(Diagnostics, CutEscapedAndRepeatsCounted)
{
    gNow = 1000000;
    ResetDiagnostics(FakeClock);
    testing::internal::CaptureStderr();
    // This message ends with a line break and the later ones don't, yet each must come out as
    // exactly one line.
    Diagnose("Class::Method(): [%s]\n", "a\x1b[31m\xff\tz");
    std::string huge(1 << 20, 'h');
    Diagnose("Class::Method(): junk [%s]", huge.c_str());
    // The first call prints the line and the other 1203 are only counted. The call 30 seconds
    // later makes it 1204, the number expected in the summary.
    for (int i = 0; i < 1204; i++)
        Diagnose("Class::Method(): closed");
    gNow += 30000000;
    Diagnose("Class::Method(): closed"); // still within the minute
    // Now 61 seconds have passed since the line was first printed. The summary is written by the
    // next message, whatever its text, and comes before it.
    gNow += 31000000;
    Diagnose("Class::Method(): other");  // the minute is over: the count comes out
    Diagnose("Class::Method(): closed"); // and the line is new again
    std::string out = testing::internal::GetCapturedStderr();
    ResetDiagnostics();

    std::vector<std::string> lines;
    for (size_t at = 0, lf; (lf = out.find('\n', at)) != std::string::npos; at = lf + 1)
        lines.push_back(out.substr(at, lf - at));
    ASSERT_EQ(lines.size(), 6u) << out;
    EXPECT_EQ(lines[0], "Class::Method(): [a\\x1b[31m\\xff\\x09z]");
    // The limit applies to the text without the three dots added after the cut.
    EXPECT_EQ(lines[1].size(), (size_t)kDiagnosticLimit + 3);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), "...");
    EXPECT_EQ(lines[2], "Class::Method(): closed");
    EXPECT_EQ(lines[3], "Class::Method(): closed (\xe2\x80\xa6 repeated 1,204 times in the last "
                        "minute)");
    EXPECT_EQ(lines[4], "Class::Method(): other");
    EXPECT_EQ(lines[5], "Class::Method(): closed");
}

TEST(Diagnostics, CutNeverSplitsAnEscape)
{
    // Each control byte becomes four characters, so ten successive lead lengths place the cut at
    // every possible offset within an escape.
    for (int lead = 190; lead < 200; lead++) {
        std::string text = std::string(lead, 'a') + std::string(20, '\x01');
        std::string form = DiagnosticForm(text.c_str()).String();
        ASSERT_EQ(form.substr(form.size() - 3), "...");
        form.resize(form.size() - 3);
        EXPECT_LE(form.size(), (size_t)kDiagnosticLimit);
        // With a lead of 190, two whole escapes give 198 characters and a remainder of 0; a cut
        // after the "\x" of the second would give 196 and a remainder of 2.
        EXPECT_EQ((form.size() - lead) % 4, 0u) << lead << ": " << form; // whole "\x01"s
    }
}

} // namespace

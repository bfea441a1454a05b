/*
 * Checks the update manifest's signature and its JSON form, starting from one fixed sample. The
 * signature tests compare the signed bytes with a text written by hand, then alter fields,
 * signatures and keys one at a time and expect a refusal. The JSON tests write a manifest and read
 * it back, then spoil single keys and check the error.
 */
#include "UpdateTesting.h"

#include "update/UpdateManifest.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using qz::test::FeedKey;

// Fixed size and digest, so that the signed text can be written out by hand.
UpdateManifest sample() {
    UpdateManifest manifest = qz::test::manifestFor("installer");
    manifest.size = 1234;
    manifest.sha256 = QString(64, QLatin1Char('a'));
    return manifest;
}

json sampleJson(const FeedKey& key) {
    // Going through text turns the ordered object into a plain json value that tests can edit, and
    // gives numbers the types a parser would give them.
    return json::parse(key.signedManifest(sample()).toJson().dump());
}

TEST(UpdateManifestSignature, CoversExactlyTheNineLines) {
    // The notes come last because they may contain line breaks themselves; placed earlier, they
    // could run into the fields after them. No line break follows them.
    const QByteArray expected = "quaverlark-update-1\nlinux\n5\n0.1.4\n2025-03-01\nsetup.run\n1234\n" +
                                QByteArray(64, 'a') + "\nPi\xC3\xB9 veloce.\n[en]\nFaster.";
    EXPECT_EQ(sample().signedBytes(), expected);

    // A signature the maker makes over those bytes, by hand, is the one the updater accepts.
    const FeedKey key;
    UpdateManifest manifest = sample();
    manifest.signature = key.sign(expected);
    EXPECT_TRUE(manifest.isSignedBy(key.publicKey()));
    // A newly made FeedKey is a different key pair, so its public key must refuse the signature.
    EXPECT_FALSE(manifest.isSignedBy(FeedKey().publicKey()));
}

TEST(UpdateManifestSignature, BreaksWhenAnyFieldChanges) {
    const FeedKey key;
    const UpdateManifest signedOne = key.signedManifest(sample());
    const std::vector<std::pair<const char*, std::function<void(UpdateManifest&)>>> changes = {
        {"platform", [](UpdateManifest& m) { m.platform = QStringLiteral("linuX"); }},
        {"version", [](UpdateManifest& m) { m.version = QStringLiteral("0.1.5"); }},
        {"build", [](UpdateManifest& m) { m.build = 6; }},
        {"date", [](UpdateManifest& m) { m.date = QStringLiteral("2025-03-02"); }},
        {"notes", [](UpdateManifest& m) { m.notes += QLatin1Char(' '); }},
        {"file", [](UpdateManifest& m) { m.file = QStringLiteral("setup2.run"); }},
        {"size", [](UpdateManifest& m) { m.size = 1235; }},
        {"sha256", [](UpdateManifest& m) { m.sha256[63] = QLatin1Char('b'); }},
    };
    for (const auto& [field, change] : changes) {
        // Starts again from the signed manifest each time, so that a refusal is due to this one
        // field.
        UpdateManifest changed = signedOne;
        change(changed);
        EXPECT_FALSE(changed.isSignedBy(key.publicKey())) << field;
    }

    // The signature covers the known fields alone, so a key the reader doesn't know leaves it
    // valid.
    json withExtraKey = sampleJson(key);
    withExtraKey["channel"] = "beta";
    EXPECT_TRUE(UpdateManifest::fromJson(withExtraKey).isSignedBy(key.publicKey()));
}

TEST(UpdateManifestSignature, MalformedKeyOrSignatureIsNotSigned) {
    const FeedKey key;
    const UpdateManifest signedOne = key.signedManifest(sample());
    // Shows that the unspoiled pair is accepted; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(signedOne.isSignedBy(key.publicKey()));
    const QString signature = signedOne.signature;
    // A signature has 64 bytes, so 63 and 65 test either side. In Base64 that makes 88 characters
    // ending in two padding signs, which chopped(2) removes.
    const std::vector<std::pair<const char*, QString>> badSignatures = {
        {"not Base64", QStringLiteral("!!") + signature.mid(2)},
        {"without padding", signature.chopped(2)},
        {"with trailing text", signature + QStringLiteral("AAAA")},
        {"63 bytes", qz::test::base64(reinterpret_cast<const unsigned char*>(QByteArray(63, 'x').constData()), 63)},
        {"65 bytes", qz::test::base64(reinterpret_cast<const unsigned char*>(QByteArray(65, 'x').constData()), 65)},
        {"empty", QString()},
    };
    for (const auto& [what, bad] : badSignatures) {
        UpdateManifest manifest = signedOne;
        manifest.signature = bad;
        EXPECT_FALSE(manifest.isSignedBy(key.publicKey())) << what;
    }
    const QString publicKey = key.publicKey();
    for (const QString& badKey : {publicKey.chopped(1), QStringLiteral("*") + publicKey.mid(1), QString(),
                                  qz::test::base64(reinterpret_cast<const unsigned char*>("0123456789"), 10)}) {
        EXPECT_FALSE(signedOne.isSignedBy(badKey)) << badKey.toStdString();
    }
}

TEST(UpdateManifestJson, RoundTripsInTheFixedKeyOrder) {
    const FeedKey key;
    const UpdateManifest manifest = key.signedManifest(sample());
    const nlohmann::ordered_json written = manifest.toJson();
    std::vector<std::string> keys;
    for (const auto& item : written.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"platform", "version", "build", "date", "notes", "file", "size", "sha256",
                                              "signature"}));
    EXPECT_TRUE(written["build"].is_number_integer());
    EXPECT_TRUE(written["size"].is_number_integer());
    EXPECT_EQ(UpdateManifest::fromJson(written), manifest);
    // A plain json object sorts its keys by name, so this also shows that reading doesn't depend
    // on their order.
    EXPECT_EQ(UpdateManifest::fromJson(json::parse(written.dump())), manifest);
}

TEST(UpdateManifestJson, RefusesMistypedAndMissingKeysNamingTheFirst) {
    const FeedKey key;
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        const char* message;
    };
    // The value 4.0 is whole but has a floating-point type, which is refused. 18446744073709551615
    // is 2^64 - 1, above the signed 64-bit maximum of 9223372036854775807. With two bad keys, date
    // is named because it precedes sha256 in the fixed order.
    const std::vector<Case> cases = {
        {"build with a fraction", [](json& j) { j["build"] = 4.0; }, "manifesto senza \"build\""},
        {"size as text", [](json& j) { j["size"] = "1234"; }, "manifesto senza \"size\""},
        {"missing notes", [](json& j) { j.erase("notes"); }, "manifesto senza \"notes\""},
        {"null signature", [](json& j) { j["signature"] = nullptr; }, "manifesto senza \"signature\""},
        {"version as a number", [](json& j) { j["version"] = 14; }, "manifesto senza \"version\""},
        {"size beyond 64 bits", [](json& j) { j["size"] = 18446744073709551615ULL; }, "manifesto senza \"size\""},
        {"two bad keys", [](json& j) { j.erase("sha256"), j["date"] = 2025; }, "manifesto senza \"date\""},
    };
    for (const Case& c : cases) {
        json object = sampleJson(key);
        c.change(object);
        try {
            UpdateManifest::fromJson(object);
            // Reached when nothing was thrown; without it, an accepted bad manifest would pass
            // unnoticed.
            ADD_FAILURE() << c.what << " was read";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    // Something other than an object must give the same exception type, not one of the JSON
    // library's own.
    EXPECT_THROW(UpdateManifest::fromJson(json::array()), std::invalid_argument);
}

} // namespace

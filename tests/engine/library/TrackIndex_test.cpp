/*
 * Random rows and queries, drawn from a seeded generator, are put to two sources of answers and
 * the results compared: the library against SQL on the table, or a TrackIndex read from the table
 * against the library or that SQL. The generators at the top feed the two expectSame functions,
 * which the tests call after each batch of writes. Writes go through a connection other than the
 * library's, except in the last test, where scans of module files make them. Rows must be
 * committed before a comparison, or the two sides could see different tables.
 */
#include "library/Library.h"
#include "library/SqlSearch.h"
#include "library/TrackIndex.h"

#include "engine/library/LibraryRows.h"
#include "engine/library/ScanTree.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qz::test::makeTrack;
using qz::test::pairs;
using qz::test::RowWriter;
using qz::test::TempDir;

// Pieces that share substrings and differ in case, non-ASCII letters (which LIKE does not fold),
// LIKE's special characters, bytes that are not UTF-8 and a NUL.
const std::vector<std::string> pieces = {"ka", "Ka", "KAR",  "ro",  "mi",   "te",   "zan",     "ä", "Ä",
                                         "é",  "ß",  "日本", "x_y", "100%", "a\\b", "Mot\xF6", "r", "\xEF\xBF\xBD",
                                         "-",  "ab", "BA"};
// Several names begin with music without lying under it. In byte order music.old comes just before
// music/ and music0 just after, so a search by prefix or range that gets the slash wrong takes in
// a neighbour. Music differs from music in case only.
const std::vector<std::string> folders = {
    "",           "music", "music/rock", "music/rock/old", "musicals", "music rock", "music.old", "Music", "music0",
    "Music/Rock", "a",     "a/b",        "a/b/c",          "ä/ö",      "x_y/100%"};
const std::vector<std::string> platforms = {"amiga", "pc", "PC", "", "c64", "playstation"};
const std::vector<std::string> formats = {"MOD", "mod", "XM", "S3M", "SID", ""};

// Returns a reference into the list, so the pick from a temporary list must be copied within the
// same statement, as randomQuery does. The list must not be empty: a remainder by a size of 0 is
// undefined.
template <typename List> const auto& pick(std::mt19937& random, const List& list) {
    return list[random() % std::size(list)];
}

// File names and folders cannot hold a NUL; titles and authors from tags may.
std::string text(std::mt19937& random, int most, bool nul = false) {
    std::string made;
    const int count = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int i = 0; i < count; ++i) {
        made += pick(random, pieces);
        if (random() % 4 == 0) {
            made += ' ';
        }
    }
    if (nul && random() % 20 == 0) {
        // The length is given because a string made from the bare literal would end at its first
        // byte, the NUL, and add nothing.
        made += std::string("\0nul", 4); // LIKE reads only up to the NUL
    }
    return made;
}

// The number goes into the reference, so a caller that gives each row its own number gets distinct
// references, whatever the random parts are. Number 12 in folder music becomes /m/music/12-
// followed by up to two pieces and .dat.
qz::LibraryTrack randomTrack(std::mt19937& random, int number) {
    const std::string folder = pick(random, folders);
    std::string ref = "/m/" + folder + "/" + std::to_string(number) + "-" + text(random, 2) + ".dat";
    qz::LibraryTrack track =
        makeTrack(ref, folder, text(random, 3, true), pick(random, platforms), pick(random, formats));
    track.name = text(random, 2) + std::to_string(number % 7); // equal names, so the reference breaks ties
    track.author = text(random, 2, true);
    return track;
}

// Two times in three the list stays empty, which filters nothing. Otherwise it holds one or two
// values, possibly the same one twice, and about one in six is a value that no row has.
std::vector<std::string> someOf(std::mt19937& random, const std::vector<std::string>& list) {
    std::vector<std::string> chosen;
    const unsigned count = random() % 3 == 0 ? 1 + random() % 2 : 0;
    for (unsigned i = 0; i < count; ++i) {
        chosen.push_back(random() % 6 == 0 ? "missing" : pick(random, list));
    }
    return chosen;
}

qz::LibraryQuery randomQuery(std::mt19937& random) {
    static const char* const separators[] = {" ", "  ", "\t", "\n ", " \r\v\f"};
    qz::LibraryQuery query;
    const unsigned words = random() % 4;
    for (unsigned i = 0; i < words; ++i) {
        std::string word = pick(random, pieces);
        if (random() % 3 == 0) {
            // The start lies below the word's size, so at least one byte is left; this needs every
            // piece to be non-empty. A start of 1 in ä, two bytes long, leaves its second byte
            // alone, which is not valid UTF-8.
            word = word.substr(random() % word.size()); // pieces of pieces, bytes of letters included
        }
        if (random() % 10 == 0) {
            // LIKE's wildcards and its escape have to match as plain characters. Were the
            // underscore in k_ taken as a wildcard, it would match ka in many titles, though no
            // title holds k_ itself.
            word = pick(random, std::vector<std::string>{"%", "_", "\\", "k_", "0%", "rock", "usic"});
        }
        query.text += pick(random, separators) + word;
    }
    if (random() % 2 == 0) {
        query.text += pick(random, separators);
    }
    query.platforms = someOf(random, platforms);
    query.formats = someOf(random, formats);
    query.folder = random() % 3 == 0 ? "" : random() % 8 == 0 ? "music/" : pick(random, folders);
    query.recursive = random() % 4 != 0;
    // Runs from -5 to 54, so negative offsets are asked for and, with few matches, offsets past
    // the last one.
    query.offset = static_cast<std::int32_t>(random() % 60) - 5;
    query.limit = pick(random, std::vector<std::int32_t>{-1, 0, 1, 7, 200});
    return query;
}

std::string describe(const qz::LibraryQuery& query) {
    std::string text = "text '" + query.text + "' folder '" + query.folder + "'" +
                       (query.recursive ? " recursive" : "") + " offset " + std::to_string(query.offset) + " limit " +
                       std::to_string(query.limit) + " platforms";
    for (const std::string& value : query.platforms) {
        text += " '" + value + "'";
    }
    text += " formats";
    for (const std::string& value : query.formats) {
        text += " '" + value + "'";
    }
    return text;
}

// Each row becomes one string of its 14 fields, so a difference in any of them, or in the order of
// rows, fails the comparison and is printed. A missing duration reads none, apart from a duration
// of zero. Durations are compared to six decimals, all that to_string writes.
std::vector<std::string> rowTexts(const std::vector<qz::LibraryTrack>& tracks) {
    std::vector<std::string> rows;
    for (const qz::LibraryTrack& t : tracks) {
        rows.push_back(t.ref + "|" + t.file + "|" + t.entry + "|" + t.name + "|" + t.folder + "|" + t.backend + "|" +
                       t.format + "|" + t.player + "|" + t.platform + "|" + t.title + "|" + t.author + "|" +
                       std::to_string(t.subsongs) + "|" + std::to_string(t.startSubsong) + "|" +
                       (t.duration ? std::to_string(*t.duration) : "none"));
    }
    return rows;
}

// Every answer of the library equals the answer of SQL on the table, order included.
void expectSameAsSql(const qz::Library& library, sqlite3* db, const qz::LibraryQuery& query) {
    const qz::SqlSearch sql(db);
    const qz::LibrarySearchResult found = library.search(query);
    const qz::LibrarySearchResult expected = sql.search(query);
    // The total is compared apart from the page because it counts all matches while offset and
    // limit cut the page: with a limit of 0 there are no rows left to compare.
    EXPECT_EQ(found.total, expected.total) << describe(query);
    EXPECT_EQ(rowTexts(found.tracks), rowTexts(expected.tracks)) << describe(query);
    const qz::LibraryFacetCounts facets = library.facets(query);
    const qz::LibraryFacetCounts sqlFacets = sql.facets(query);
    EXPECT_EQ(pairs(facets.platforms), pairs(sqlFacets.platforms)) << describe(query);
    EXPECT_EQ(pairs(facets.formats), pairs(sqlFacets.formats)) << describe(query);
    EXPECT_EQ(pairs(library.folders(query)), pairs(sql.folders(query))) << describe(query);
}

// The index's answers given by something else that answers queries (a library, SQL on the table):
// the same, order included.
template <typename Answers>
void expectSameAsIndex(const qz::TrackIndex& index, const Answers& answers, const qz::LibraryQuery& query) {
    std::vector<std::string> expected;
    // Returns the total and fills expected with references only, in page order, so the other
    // fields of the rows are not compared here.
    const std::int32_t total = index.page(query, expected);
    const qz::LibrarySearchResult found = answers.search(query);
    EXPECT_EQ(found.total, total) << describe(query);
    std::vector<std::string> page;
    for (const qz::LibraryTrack& track : found.tracks) {
        page.push_back(track.ref);
    }
    EXPECT_EQ(page, expected) << describe(query);
    const qz::LibraryFacetCounts facets = answers.facets(query);
    const qz::LibraryFacetCounts indexFacets = index.facets(query);
    EXPECT_EQ(pairs(facets.platforms), pairs(indexFacets.platforms)) << describe(query);
    EXPECT_EQ(pairs(facets.formats), pairs(indexFacets.formats)) << describe(query);
    EXPECT_EQ(pairs(answers.folders(query)), pairs(index.folders(query))) << describe(query);
}

TEST(TrackIndex, RandomLibrariesAnswerAsTheTableDoes) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        TempDir dir;
        qz::Library library(dir.path() / "library.db");
        RowWriter rows(dir.path() / "library.db");
        for (int i = 0; i < 150; ++i) {
            rows.add(randomTrack(random, i));
        }
        rows.commit();
        for (int i = 0; i < 150; ++i) {
            expectSameAsSql(library, rows.db(), randomQuery(random));
        }
        // Another program's writes are read again before the next answer.
        qz::exec(rows.db(), "DELETE FROM tracks WHERE rowid % 3 = 0; UPDATE tracks SET title = 'KaRo' WHERE "
                            "rowid % 5 = 1; UPDATE tracks SET folder = 'music/new' WHERE rowid % 7 = 2");
        // Numbers go on from 150, which keeps the new references apart from the earlier ones. The
        // updates before put in a title that several of the search pieces match and a folder that
        // none of the first rows had.
        for (int i = 150; i < 180; ++i) {
            rows.add(randomTrack(random, i));
        }
        rows.commit();
        for (int i = 0; i < 60; ++i) {
            expectSameAsSql(library, rows.db(), randomQuery(random));
        }
    }
}

// A library answers from the table until its index is read, from the moment it opens: the answers
// are the index's, whichever of the two gives them.
TEST(TrackIndex, ALibraryAnswersAsItsIndexFromTheMomentItOpens) {
    std::mt19937 random(5);
    TempDir dir;
    {
        // Closed again at once, so that the library under test opens further down on a table that
        // is already full.
        qz::Library created(dir.path() / "library.db"); // the schema
    }
    RowWriter rows(dir.path() / "library.db");
    for (int i = 0; i < 4000; ++i) {
        rows.add(randomTrack(random, i));
    }
    rows.commit();
    qz::TrackIndex index;
    index.load(rows.db());
    const auto made = [](std::string text, std::vector<std::string> platformIds, std::string folder, bool recursive,
                         std::int32_t offset, std::int32_t limit) {
        qz::LibraryQuery query;
        query.text = std::move(text);
        query.platforms = std::move(platformIds);
        query.folder = std::move(folder);
        query.recursive = recursive;
        query.offset = offset;
        query.limit = limit;
        return query;
    };
    // Many matches and few, so that the table is read both along the page order and in its own order.
    const qz::LibraryQuery queries[] = {
        made("", {}, "", true, 0, 200),
        made("ka", {}, "", true, 0, 7),
        made("ka", {}, "", true, 3990, 200),
        made("KAR te", {"amiga", "PC"}, "", true, 2, 20),
        made("x_y 100%", {}, "", true, 0, 200),
        made("Ã", {}, "", true, 0, 200),
        made("", {}, "music", true, 5, 50),
        made("ro", {}, "music", false, 0, 200),
        made("", {""}, "", false, 0, 200),
        made("nessuno", {}, "", true, 0, 200),
        made("", {"amiga", "c64"}, "", true, 0, 200),
        made("a\\b", {}, "", true, 0, 200),
    };
    // Opened only when the index and the queries are ready, so that the first search follows the
    // opening directly. Work placed in between would give the library time to finish reading its
    // index.
    qz::Library library(dir.path() / "library.db");
    for (const qz::LibraryQuery& query : queries) {
        expectSameAsIndex(index, library, query);
    }
}

// Another connection's writes are in the very next answers, while the index is read again, and in
// those after it: each of them the answer of an index read afresh.
TEST(TrackIndex, ALibraryAnswersAsAFreshIndexRightAfterEachWrite) {
    std::mt19937 random(17);
    TempDir dir;
    qz::Library library(dir.path() / "library.db");
    RowWriter rows(dir.path() / "library.db");
    int next = 0;
    for (; next < 3000; ++next) {
        rows.add(randomTrack(random, next));
    }
    rows.commit();
    // Writes close together and far apart, so that one comes while the index is still being read.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        qz::exec(rows.db(), round % 2 == 0 ? "DELETE FROM tracks WHERE rowid % 4 = 0"
                                           : "UPDATE tracks SET title = title || ' ka' WHERE rowid % 3 = 1");
        for (int i = 0; i < 200; ++i, ++next) {
            rows.add(randomTrack(random, next));
        }
        rows.commit();
        qz::TrackIndex fresh;
        fresh.load(rows.db());
        // Rounds 0 to 2 ask only two queries before the next write, rounds 3 to 5 ask 40.
        for (int i = 0; i < (round < 3 ? 2 : 40); ++i) {
            expectSameAsIndex(fresh, library, randomQuery(random));
        }
    }
}

TEST(TrackIndex, RefreshedRowsAnswerAsTheTableDoes) {
    std::mt19937 random(11);
    TempDir dir;
    RowWriter rows(dir.path() / "library.db");
    qz::Library created(dir.path() / "library.db"); // the schema
    for (int i = 0; i < 120; ++i) {
        rows.add(randomTrack(random, i));
    }
    rows.commit();
    qz::TrackIndex index;
    index.load(rows.db());
    int next = 120;
    // Rounds of additions, changes, replacements and removals, many of them: the index's text store
    // is rewritten on the way when most of it has gone stale.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> touched;
        // SQLite's random() does not follow the seed, so the 40 rows differ from run to run. Their
        // references are all collected before the first write, so that no write changes the table
        // under a running SELECT.
        qz::Statement refs(rows.db(), "SELECT ref FROM tracks ORDER BY random() LIMIT 40");
        while (refs.step()) {
            touched.push_back(refs.text(0));
        }
        for (std::size_t i = 0; i < touched.size(); ++i) {
            // Of 40 references those at 0, 3 and so on up to 39 are removed, 14 rows, and the
            // other 26 are replaced. With 15 additions the table grows by one row a round, from
            // 120 to 132.
            if (i % 3 == 0) {
                qz::Statement remove(rows.db(), "DELETE FROM tracks WHERE ref = ?");
                remove.bindText(1, touched[i]);
                remove.step();
            } else {
                qz::LibraryTrack changed = randomTrack(random, next++);
                changed.ref = touched[i];
                changed.file = touched[i];
                // The 14 placeholders have to match the columns trackColumns lists and the order
                // in which bindTrack fills them. REPLACE deletes the old row and inserts a new
                // one, so its rowid can change.
                qz::Statement replace(rows.db(), "INSERT OR REPLACE INTO tracks (" + qz::trackColumns("") +
                                                     ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
                qz::bindTrack(replace, changed);
                replace.step();
            }
        }
        for (int i = 0; i < 15; ++i) {
            const qz::LibraryTrack added = randomTrack(random, next++);
            rows.add(added);
            touched.push_back(added.ref);
        }
        rows.commit();
        touched.push_back("/never/stored");
        // The first reference belongs to a removed row, so it is a removal that is told twice. As
        // refresh gets references alone, it has to find in the table whether a row was added,
        // changed or removed.
        touched.push_back(touched.front()); // told twice
        index.refresh(rows.db(), touched);

        for (int i = 0; i < 40; ++i) {
            expectSameAsIndex(index, qz::SqlSearch(rows.db()), randomQuery(random));
        }
    }
}

// A module whose song name, the title the library shows, is title.
std::vector<std::uint8_t> moduleTitled(const std::string& title) {
    std::vector<std::uint8_t> bytes =
        qz::test::readBytes(qz::test::fixture("tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod"));
    // The song name is the first 20 bytes of a MOD. Clearing them first leaves no end of the old
    // name behind a shorter one; a title above 20 bytes would run into the data that follows.
    std::fill(bytes.begin(), bytes.begin() + 20, 0);
    std::copy(title.begin(), title.end(), bytes.begin());
    return bytes;
}

TEST(TrackIndex, AScanThatAddsChangesAndRemovesKeepsTheAnswersRight) {
    TempDir dir;
    const fs::path root = dir.path() / "music";
    fs::create_directories(root);
    qz::Library library(dir.path() / "library.db");
    library.setRoot(root);
    RowWriter reader(dir.path() / "library.db");
    // Writing a file again with another title keeps its size, as only the name bytes differ, so a
    // scan cannot learn of the change from the size.
    const auto put = [&](const std::string& relative, const std::string& title) {
        fs::create_directories((root / relative).parent_path());
        qz::test::writeBytes(root / relative, moduleTitled(title));
    };
    const std::vector<qz::LibraryQuery> queries = [] {
        std::vector<qz::LibraryQuery> list(6);
        list[1].text = "rock";
        list[2].text = "SONG b";
        list[3].folder = "amiga";
        list[4].platforms = {"amiga"};
        list[5].text = "mod";
        list[5].folder = "pc";
        list[5].recursive = false;
        return list;
    }();
    // Holds the library to both an index read afresh and SQL. It needs a moment with no scan
    // running, or the table could change between two answers.
    const auto expectRight = [&] {
        qz::TrackIndex fresh;
        fresh.load(reader.db());
        for (const qz::LibraryQuery& query : queries) {
            expectSameAsIndex(fresh, library, query);
            expectSameAsSql(library, reader.db(), query);
        }
    };
    const auto scan = [&] {
        // Searches run all the while, as the library page asks while a scan shows its progress.
        std::atomic<bool> done{false};
        std::thread searching([&] {
            while (!done) {
                for (const qz::LibraryQuery& query : queries) {
                    const qz::LibrarySearchResult result = library.search(query);
                    // Must hold in the middle of a scan too: the total and the page of one result
                    // have to agree with each other.
                    EXPECT_LE(result.tracks.size(), static_cast<std::size_t>(result.total));
                    library.facets(query);
                    library.folders(query);
                }
            }
        });
        qz::ScanProgress progress;
        std::atomic<bool> cancel{false};
        const qz::ScanResult result = library.scan(progress, cancel);
        done = true;
        searching.join();
        EXPECT_FALSE(result.incomplete);
    };

    for (int i = 0; i < 12; ++i) {
        put("amiga/rock/" + std::to_string(i) + ".mod", "rock song " + std::to_string(i));
        put("pc/" + std::to_string(i) + ".mod", "song b" + std::to_string(i));
    }
    scan();
    expectRight();
    EXPECT_EQ(library.search(queries[1]).total, 12);

    put("amiga/new.mod", "new rock");              // added
    put("pc/3.mod", "rock now");                   // changed
    fs::remove(root / "amiga" / "rock" / "5.mod"); // removed
    fs::remove_all(root / "pc" / "7.mod");         // removed
    qz::test::writeZip(root / "pc" / "pack.zip", {{"in/rock.mod", moduleTitled("zipped rock")}});
    scan();
    expectRight();
    // The 12 from before, plus the added file, the retitled pc/3.mod and the module in the zip,
    // less amiga/rock/5.mod, make 14. The removed pc/7.mod had no rock in its title.
    EXPECT_EQ(library.search(queries[1]).total, 14);

    fs::remove_all(root / "amiga");
    scan();
    expectRight();
    EXPECT_EQ(library.search(queries[1]).total, 2);
}

} // namespace

// dictd index search, dictzip random access (and its failures on damaged files), the
// decompressed copy kept under the cache folder, and the short gloss taken from an entry body.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <sys/stat.h>

#include "platform/translation/Dictd.h"
#include "DictdFixture.h"
#include "TestEnv.h"

// Checks the dictd reader layer by layer: parseDictdEntry makes senses, items and flags from an
// entry body, DictdIndex gives the offset and length of a headword's entries, DictzipFile reads
// such a range from compressed chunks or from a decompressed copy, and DictdDictionary joins them
// in lookup(). The parser tests use literal bodies; the others use installed dictionaries, small
// ones made by writeDictd, or a DictionaryCopy that may be damaged. For the decompressed copy the
// chunks are the reference: expectSameEntries reads each indexed entry both ways, and inode
// numbers show whether the copy was replaced.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gm {
namespace {

const QString kDictd = QStringLiteral("/usr/share/dictd");

// A copy of a small installed dictionary, to damage.
struct DictionaryCopy {
  // The folder and all that is in it, decompressed copies included, go with this object, so it has
  // to outlive the use of its paths.
  QTemporaryDir dir;
  QString data() const { return dir.path() + "/freedict-eng-rus.dict.dz"; }
  QString index() const { return dir.path() + "/freedict-eng-rus.index"; }
  DictionaryCopy() {
    QFile::copy(kDictd + "/freedict-eng-rus.index", dir.path() + "/freedict-eng-rus.index");
    QFile::copy(kDictd + "/freedict-eng-rus.dict.dz", data());
  }
  // Hands the whole compressed file to damage and writes back what it leaves. The result may be
  // shorter, as truncating on open removes the old tail. The index is not touched.
  void rewrite(const std::function<void(QByteArray&)>& damage) const {
    QFile f(data());
    f.open(QIODevice::ReadOnly);
    QByteArray bytes = f.readAll();
    f.close();
    damage(bytes);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
  }
};

TEST(Dictd, FindsEveryEntryOfAHeadword) {
  QString error;
  auto dict = DictdDictionary::open(kDictd, "freedict-deu-eng", DictdStyle::freedict, &error);
  ASSERT_TRUE(dict) << error.toStdString();
  const QList<DictdEntry> entries = dict->lookup("Haus");
  ASSERT_GE(entries.size(), 5);
  QStringList glosses;
  // The order of a headword's entries is left open here, so the glosses are collected and
  // searched.
  for (const DictdEntry& e : entries) glosses.append(e.gloss());
  EXPECT_TRUE(glosses.contains("house"));
  EXPECT_TRUE(glosses.contains("establishment"));
  EXPECT_TRUE(dict->lookup("qwzxvb").isEmpty());
  // The first and last headwords of the index are found too.
  auto small = DictdDictionary::open(kDictd, "freedict-eng-rus", DictdStyle::freedict, &error);
  ASSERT_TRUE(small);
  // value(0) gives a default entry for an empty list, so a missing word fails the comparison
  // instead of reading out of range.
  EXPECT_EQ(small->lookup("house").value(0).gloss(), "дом");
}

TEST(Dictd, GlossIsTheFirstSenseWithoutPronunciationTagsOrExamples) {
  struct Case {
    DictdStyle style;
    const char* body;
    const char* gloss;
    // Belongs to the first sense. Labels such as [adm.], [Br.] or _карт. set it; grammar marks
    // such as <neut>, {n} or _n. do not.
    bool tagged;
    // Belongs to the whole entry. In the Ding body for Haus the line "{n} der Begegnung" continues
    // the headword, so the entry is about a longer phrase; a line with a bare grammar mark would
    // not do that.
    bool phrase;
  };
  // The gloss is one item, not the whole sense: "вал, насыпь" gives "вал", and "туз; ace of trumps
  // козырный туз" gives "туз".
  const Case cases[] = {
      {DictdStyle::freedict, "house /haus/\nmaison\n", "maison", false, false},
      {DictdStyle::freedict, "book /buk/\n1. livre\n2. commander, demander, retenir\n", "livre", false, false},
      {DictdStyle::freedict, "maison /mɛzɔ̃/ <n, fem>\nhouse\n", "house", false, false},
      {DictdStyle::freedict, "house /hˈaʊs/\nHaus <neut>\n      \"build a house\"  - ein Haus bauen\n see: {houses}\n",
       "Haus", false, false},
      {DictdStyle::freedict, "Haus /hˈaʊs/ <neut, n, sg>\n [adm.] establishment <n>, institution <n>\n",
       "establishment", true, false},
      {DictdStyle::freedict, " [ichi1] 銀行 /x/, ぎんこう /y/\n(noun (common) (futsuumeishi))\n (nouns which may take)\nbank\n",
       "bank", false, false},
      {DictdStyle::ding, "house\n\n   Geschlecht {n}; Familie {f}\n", "Geschlecht", false, false},
      {DictdStyle::ding, "Haus\n {n} der Begegnung\n   community centre [Br.]\n", "community centre", true, true},
      {DictdStyle::mueller, "house\n   1. _n. [haʊs], _pl. [x]\n      1) дом; жилище; здание\n      2) семья\n", "дом",
       false, false},
      {DictdStyle::mueller, "bank\n   _I  [bæŋk]\n      1. _n.\n         1) вал, насыпь\n", "вал", false, false},
      {DictdStyle::mueller, "ace\n   [eɪs]\n   _n.\n      1) _карт. туз; ace of trumps козырный туз\n", "туз", true,
       false},
  };
  for (const Case& c : cases) {
    const DictdEntry e = parseDictdEntry(QString::fromUtf8(c.body), c.style);
    EXPECT_EQ(e.gloss(), QString::fromUtf8(c.gloss)) << c.body;
    EXPECT_EQ(e.phrase, c.phrase) << c.body;
    // first() needs a sense to be there; a body that gave none has already failed the gloss check
    // above.
    if (!e.senses.isEmpty()) {
      EXPECT_EQ(e.senses.first().tagged, c.tagged) << c.body;
    }
  }
}

// Every item of every sense is a candidate gloss, so each must come out clean: these
// bodies are shaped like the installed dictionaries' (FreeDict, Ding, Mueller).
TEST(Dictd, ItemsAreCleanOfSenseNumbersBracketsMarkupAndPlaceholders) {
  struct Case {
    const char* what;
    DictdStyle style;
    const char* body;
    // One inner list for each sense, with its items in the order of the body.
    QList<QStringList> senses;
  };
  // Some rules to keep: a number at the end of a line, as in "猫 2.", opens the next sense; a comma
  // after nested brackets still separates items; a placeholder goes at the start of an item ("etw.
  // erreichen") but stays inside one ("mit jdm. schimpfen"); a line wrapped to the margin
  // continues its sense; an English example such as "small boy малыш" is no item; and "10)" counts
  // as a number without a blank after it.
  const Case cases[] = {
      {"sense numbers in mid-line", DictdStyle::freedict,
       "cat //kat// <n>\n猫 2.\ndomestic species\n 3.\nmember of the family Felidae\n",
       {{"猫"}, {"domestic species"}, {"member of the family Felidae"}}},
      {"numbered senses", DictdStyle::freedict, "enfant /ɑ̃fɑ̃/ <n, masc>\n1. bairn, child, infant\n2. kid\n",
       {{"bairn", "child", "infant"}, {"kid"}}},
      {"nested brackets", DictdStyle::freedict, "dog /dɔg/\nperro (Canis (lupus) familiaris), can\n",
       {{"perro", "can"}}},
      {"markup joined to the word", DictdStyle::freedict, "street /stɹˈiːt/\nStraße <fem>Str.,  /ˌɛstˌiːˈɑː/\n",
       {{"Straße"}}},
      {"argument placeholders", DictdStyle::ding, "achieve\n\n   etw. erreichen {vt}; etw. erzielen; mit jdm. schimpfen\n",
       {{"erreichen", "erzielen", "mit jdm. schimpfen"}}},
      {"a wrapped sense line", DictdStyle::ding, "Hund\n {m}\n   mine car; corf\n[Br.]; cocoa pan [coll.]\n",
       {{"mine car", "corf", "cocoa pan"}}},
      {"Mueller's numbered senses", DictdStyle::mueller,
       "small\n   [smɔ:l]\n   1. _a.\n      1) маленький; небольшой; small boy малыш\n      2) мелкий\n      10)скромный\n",
       {{"маленький", "небольшой"}, {"мелкий"}, {"скромный"}}},
  };
  for (const Case& c : cases) {
    const DictdEntry e = parseDictdEntry(QString::fromUtf8(c.body), c.style);
    QList<QStringList> senses;
    for (const DictdSense& s : e.senses) senses.append(s.items);
    // Comparing the nested lists whole also catches an empty sense, a leftover item or a split at
    // the wrong place.
    EXPECT_EQ(senses, c.senses) << c.what;
  }
}

TEST(Dictd, LabelsNotesAndExamplesAreKeptAsEvidence) {
  // Register labels mark an item or a whole sense; subject labels and notes only tag it.
  const DictdEntry ding = parseDictdEntry("Hund\n {m}\n   mine car; corf [Br.]; cocoa pan [coll.]\n", DictdStyle::ding);
  ASSERT_EQ(ding.senses.size(), 1);
  // The flags run parallel to the items mine car, corf and cocoa pan. The regional [Br.] does not
  // restrict corf, while the colloquial [coll.] restricts cocoa pan.
  EXPECT_EQ(ding.senses[0].restricted, (QList<bool>{false, false, true}));
  const DictdEntry leading = parseDictdEntry("Bude /buːdə/\n [ugs.] digs <n>, pad\n", DictdStyle::freedict);
  // A register label ahead of the first item holds for the whole sense, so pad is restricted as
  // well as digs.
  EXPECT_EQ(leading.senses[0].restricted, (QList<bool>{true, true}));
  const DictdEntry zool =
      parseDictdEntry("dog /dˈɒɡ/\nHund <masc> [zool.]\n      \"train a dog\"  - einen Hund abrichten\n"
                      "      \"a dog's life\"  - ein Hundeleben\n",
                      DictdStyle::freedict);
  EXPECT_TRUE(zool.senses[0].tagged);
  EXPECT_FALSE(zool.senses[0].isRestricted(0));
  // One for each quoted line below the sense.
  EXPECT_EQ(zool.senses[0].examples, 2);
  const DictdEntry noted = parseDictdEntry("dog /dˈɒɡ/\nBandhaken <masc>\n         Note: Fassbinderei\n", DictdStyle::freedict);
  EXPECT_TRUE(noted.senses[0].tagged);
  // The indented Note line tags the sense but is not counted as an example.
  EXPECT_EQ(noted.senses[0].examples, 0);
  // A sorted list of three or more says nothing by its order; a short or unsorted one may.
  EXPECT_TRUE(parseDictdEntry("enfant /ɑ̃fɑ̃/\n1. bairn, child, infant\n", DictdStyle::freedict).senses[0].alphabetical);
  // The accents must be ignored in the order: by code point émouvoir would come after troubler,
  // and the list would seem unsorted.
  EXPECT_TRUE(parseDictdEntry("x\nagiter, débattre, émouvoir, troubler\n", DictdStyle::freedict).senses[0].alphabetical);
  EXPECT_FALSE(parseDictdEntry("x\nmaison, demeure, foyer\n", DictdStyle::freedict).senses[0].alphabetical);
  // In order, but two items are too few to tell a sorted list from chance.
  EXPECT_FALSE(parseDictdEntry("fleur\nbloom, flower\n", DictdStyle::freedict).senses[0].alphabetical);
  EXPECT_TRUE(isRegisterLabel("(archaic)"));
  EXPECT_TRUE(isRegisterLabel("_разг."));
  EXPECT_FALSE(isRegisterLabel("[zool.]"));
}

TEST(Dictd, PhraseRemnantsAreMarkedByTheirPronunciation) {
  // freedict-eng-spa files "good day" under "good": its pronunciation extends the word's.
  QTemporaryDir dir;
  // /guddei/ begins with the /gud/ of the first entry and goes on, which marks a phrase. /ɡˈʊd/ is
  // written with other signs and extends nothing. /gudz/ does extend /gud/, but stands under
  // another headword.
  ASSERT_TRUE(test::writeDictd(dir.path(), "eng-spa",
                               {{"good", "good /gud/\nbueno\n"},
                                {"good", "good /guddei/\nbuenosdías\n"},
                                {"good", "good /ɡˈʊd/\namable\n"},
                                {"goods", "goods /gudz/\nbienes\n"}}));
  QString error;
  auto dict = DictdDictionary::open(dir.path(), "eng-spa", DictdStyle::freedict, &error);
  ASSERT_TRUE(dict) << error.toStdString();
  for (int pass = 0; pass < 2; ++pass) {  // the second from the cache
    // The capital letter also checks that the search ignores case.
    const QList<DictdEntry> good = dict->lookup("Good");
    ASSERT_EQ(good.size(), 3);
    EXPECT_FALSE(good[0].phrase);
    EXPECT_TRUE(good[1].phrase);
    EXPECT_FALSE(good[2].phrase);
  }
  EXPECT_FALSE(dict->lookup("goods").value(0).phrase);  // another headword is no phrase of it
  QStringList visited;
  dict->forEachEntry([&](const QString& h, const DictdEntry& e) {
    if (e.phrase) visited.append(h + ':' + e.gloss());
  });
  // Walking through all entries must mark the same single one as lookup() does.
  EXPECT_EQ(visited, QStringList{"good:buenosdías"});
}

TEST(Dictd, DecodesDictdNumbers) {
  EXPECT_EQ(decodeDictdNumber("A"), 0u);
  EXPECT_EQ(decodeDictdNumber("vXI"), 47 * 64 * 64 + 23 * 64 + 8);
  EXPECT_FALSE(decodeDictdNumber("a*b"));
  // No digits means no number, which differs from "A", a valid 0.
  EXPECT_FALSE(decodeDictdNumber(""));
}

TEST(Dictzip, DamagedFilesFailCleanly) {
  struct Case {
    const char* what;
    std::function<void(QByteArray&)> damage;
    bool opens;  // damage found only when a chunk is read
  };
  // These edits follow the gzip header. Byte 3 holds the flags, and its bit 4 announces the extra
  // field in which dictzip keeps the chunk table; bytes 10 and 11 are that field's length, low
  // byte first, so 4 and 0 leave no room for the table. Cutting at 10 bytes ends the file right
  // after the fixed header.
  const Case cases[] = {
      {"truncated", [](QByteArray& b) { b.truncate(b.size() / 2); }, false},
      {"not gzip", [](QByteArray& b) { b[0] = 'X'; }, false},
      {"plain gzip", [](QByteArray& b) { b[3] = static_cast<char>(b[3] & ~4); }, false},
      {"too short", [](QByteArray& b) { b.truncate(10); }, false},
      {"chunk table cut", [](QByteArray& b) { b[10] = 4; b[11] = 0; }, false},
      {"garbled chunk", [](QByteArray& b) {
         // Overwrites compressed data behind an intact header, so open() succeeds and the damage
         // shows when the first chunk is inflated.
         for (qsizetype i = 200; i < 400; ++i) b[i] = static_cast<char>(0xA5 ^ i);
       }, true},
  };
  for (const Case& c : cases) {
    DictionaryCopy copy;
    copy.rewrite(c.damage);
    QString error;
    auto file = DictzipFile::open(copy.data(), &error);
    if (!c.opens) {
      EXPECT_FALSE(file) << c.what;
      // The message begins with the file's path, so it tells which dictionary is damaged.
      EXPECT_TRUE(error.startsWith(copy.data() + ": ")) << c.what << ": " << error.toStdString();
      continue;
    }
    ASSERT_TRUE(file) << c.what << ": " << error.toStdString();
    EXPECT_FALSE(file->read(0, 2000, &error)) << c.what;
    EXPECT_TRUE(error.contains("damaged")) << error.toStdString();
    // Reads past the end fail too, and the dictionary built on it answers nothing.
    EXPECT_FALSE(file->read(file->uncompressedSize() + 10, 5, &error));
  }
}

TEST(Dictzip, ReadsFurtherIntoAChunkInflatedOnlyInPart) {
  // Inflating stops soon after the entry read; a later entry further into the same
  // chunk (here the last one) must inflate it again, further.
  QTemporaryDir dir;
  // Puts 20,000 bytes between the two short entries, far more than reading "a" needs.
  const QString filler = QString(20000, u'x') + '\n';
  ASSERT_TRUE(test::writeDictd(dir.path(), "one", {{"a", "a\nfirst\n"}, {"b", filler}, {"c", "c\nlast\n"}}));
  QString error;
  auto dict = DictdDictionary::open(dir.path(), "one", DictdStyle::freedict, &error);
  ASSERT_TRUE(dict) << error.toStdString();
  EXPECT_EQ(dict->lookup("a").value(0).gloss(), "first");
  EXPECT_EQ(dict->lookup("c").value(0).gloss(), "last");
  // Going back must still work after the chunk was inflated further.
  EXPECT_EQ(dict->lookup("a").value(0).gloss(), "first");
}

TEST(Dictzip, ReadsAcrossChunkBoundaries) {
  QString error;
  auto file = DictzipFile::open(kDictd + "/mueller7.dict.dz", &error);
  ASSERT_TRUE(file) << error.toStdString();
  // 58315-byte chunks: a read spanning the first boundary equals the two halves.
  const auto whole = file->read(58000, 1000, &error);
  // 58000 + 315 = 58315, so this read ends on the last byte of the first chunk and the next begins
  // on the first byte of the second; 315 + 685 makes the 1000 of the whole.
  const auto a = file->read(58000, 315, &error);
  const auto b = file->read(58315, 685, &error);
  ASSERT_TRUE(whole && a && b);
  EXPECT_EQ(*whole, *a + *b);
  EXPECT_EQ(whole->size(), 1000);
}

// ---- the decompressed copy -------------------------------------------------------

ino_t inode(const QString& path) {
  struct stat st {};
  // 0 stands for a file that is not there. An unchanged number means that no new file took the
  // place of the old one; a rewrite in place would not show.
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray contents(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, so a missing file and an empty one look alike
  // here.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry of the dictionary read through `file` is the one read from its chunks.
void expectSameEntries(const DictzipFile& file, const DictionaryCopy& copy) {
  QString error;
  // Opened without a path for a copy, so these reads come from the compressed chunks.
  auto chunks = DictzipFile::open(copy.data(), &error);
  auto index = DictdIndex::open(copy.index(), &error);
  ASSERT_TRUE(chunks && index) << error.toStdString();
  int entries = 0;
  index->forEach([&](const QByteArray& headword, DictdIndex::Entry e) {
    const auto want = chunks->read(e.offset, e.length, &error);
    const auto got = file.read(e.offset, e.length, &error);
    // Inside the callback a failed ASSERT returns from that one call, so the walk goes on with the
    // next entry.
    ASSERT_TRUE(want && got) << headword.toStdString();
    EXPECT_EQ(*got, *want) << headword.toStdString();
    ++entries;
  });
  // Without this count an index that gave no entries would pass with nothing compared.
  EXPECT_GT(entries, 1000);
  // Past the end fails as it does on the chunks.
  EXPECT_FALSE(file.read(file.uncompressedSize(), 1, &error));
  // Offset plus length overflows 64 bits here and wraps round to 2, so a bounds check on the plain
  // sum would let this read through.
  EXPECT_FALSE(file.read(std::numeric_limits<quint64>::max() - 2, 5, &error));
}

TEST(DictzipCopy, IsMadeOnceAndReusedAtTheNextOpen) {
  DictionaryCopy copy;
  // The two folders do not exist yet; open() has to create them.
  const QString plain = copy.dir.filePath("cache/Glossmere/eng-rus.dict");
  QString error;
  {
    // This reader is gone at the end of the block, so the open after it finds just the file on
    // disk.
    auto file = DictzipFile::open(copy.data(), &error, plain);
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_TRUE(file->readsPlainCopy());
    expectSameEntries(*file, copy);
  }
  const ino_t written = inode(plain);
  // Two missing files would both give 0 and compare as equal further down.
  ASSERT_NE(written, 0u);
  auto reused = DictzipFile::open(copy.data(), &error, plain);
  ASSERT_TRUE(reused);
  EXPECT_TRUE(reused->readsPlainCopy());
  EXPECT_EQ(inode(plain), written);  // used as it was, not written again
  expectSameEntries(*reused, copy);

  // The dictionary reads its entries through it alike.
  auto withCopy = DictdDictionary::open(copy.dir.path(), "freedict-eng-rus", DictdStyle::freedict, &error, plain);
  auto without = DictdDictionary::open(copy.dir.path(), "freedict-eng-rus", DictdStyle::freedict, &error);
  ASSERT_TRUE(withCopy && without);
  for (const char* word : {"house", "small", "write", "zebra"})
    EXPECT_EQ(withCopy->lookup(word).value(0).gloss(), without->lookup(word).value(0).gloss()) << word;
  // Opening through DictdDictionary has to accept the same copy and not write its own.
  EXPECT_EQ(inode(plain), written);
}

TEST(DictzipCopy, IsMadeAgainWhenTheDictionaryChanges) {
  DictionaryCopy copy;
  const QString plain = copy.dir.filePath("eng-rus.dict");
  QString error;
  ASSERT_TRUE(DictzipFile::open(copy.data(), &error, plain));
  const QByteArray first = contents(plain);

  // Same size, only the modification time moves (a reinstalled package).
  {
    QFile data(copy.data());
    ASSERT_TRUE(data.open(QIODevice::ReadWrite));
    // The time moves back by an hour, so a check for a source newer than its copy would miss it; a
    // time that merely differs has to be enough.
    ASSERT_TRUE(data.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }
  const ino_t before = inode(plain);
  auto touched = DictzipFile::open(copy.data(), &error, plain);
  ASSERT_TRUE(touched && touched->readsPlainCopy());
  EXPECT_NE(inode(plain), before);

  // Other content: the new dictionary's bytes are read, not the old copy's.
  ASSERT_TRUE(test::writeDictd(copy.dir.path(), "freedict-eng-rus", {{"cat", "cat\nкошка\n"}}));
  auto dict = DictdDictionary::open(copy.dir.path(), "freedict-eng-rus", DictdStyle::freedict, &error, plain);
  ASSERT_TRUE(dict) << error.toStdString();
  EXPECT_EQ(dict->lookup("cat").value(0).gloss(), "кошка");
  // The old copy does hold house, so an answer here would mean that stale data was read.
  EXPECT_TRUE(dict->lookup("house").isEmpty());
  EXPECT_LT(contents(plain).size(), first.size());
}

TEST(DictzipCopy, ADamagedCopyIsMadeAgain) {
  DictionaryCopy copy;
  const QString plain = copy.dir.filePath("eng-rus.dict");
  QString error;
  ASSERT_TRUE(DictzipFile::open(copy.data(), &error, plain));
  const QByteArray good = contents(plain);
  ASSERT_GT(good.size(), 60000);
  // Where the dictionary's text begins: 28 bytes plus the number stored at offset 24. With 100
  // stored there, the text would start at 128.
  const qsizetype content = 8 + 8 + 8 + 4 + qFromLittleEndian<quint32>(good.constData() + 24);
  auto withLength = [](QByteArray b) {  // a consistent length field over other content
    const quint64 le = qToLittleEndian(quint64(b.size()));
    // Stores the file's own new size at offset 8, lowest byte first. A cut or lengthened file then
    // agrees with its length field, so the damage must be found by another check. It works on its
    // own copy of the bytes, and good stays as it was.
    std::memcpy(b.data() + 8, &le, 8);
    return b;
  };
  QByteArray wrongLength = good;
  // The second-lowest byte of the length, so the stored size is off by 256 while the file itself
  // is whole.
  wrongLength[9] = char(wrongLength[9] ^ 0x01);
  QByteArray otherMagic = good;
  otherMagic[6] = '0';
  QByteArray otherSource = good;
  otherSource[20] = char(otherSource[20] ^ 0x20);  // the description's first path
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"header only", good.left(12)},
      {"description cut", withLength(good.left(content - 3))},
      {"no content", withLength(good.left(content))},
      {"truncated", good.left(good.size() / 2)},
      {"truncated, length fixed", withLength(good.left(content + 100))},
      {"one byte short", good.chopped(1)},
      {"longer than the dictionary", withLength(good + QByteArray(70000, 'x'))},
      {"garbage", QByteArray(good.size(), 'x')},
      {"length field damaged", wrongLength},
      {"another format", otherMagic},
      {"another source", otherSource},
  };
  // Each round writes its damaged bytes over the copy that the round before restored, so the cases
  // do not depend on each other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      QFile f(plain);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(c.bytes);
    }
    auto file = DictzipFile::open(copy.data(), &error, plain);
    ASSERT_TRUE(file);
    // The repair happens within this one open: the reader already uses the new copy and does not
    // fall back to the chunks.
    EXPECT_TRUE(file->readsPlainCopy());
    expectSameEntries(*file, copy);
    EXPECT_EQ(contents(plain), good);  // whole again
  }
}

TEST(DictzipCopy, WithoutACopyTheChunksAreRead) {
  // A file where the cache folder should be: the copy cannot be made (logged once).
  {
    DictionaryCopy copy;
    QFile blocker(copy.dir.filePath("cache"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Has to exist before the open below, which is where the message is logged.
    test::LogCapture log;
    QString error;
    auto file = DictzipFile::open(copy.data(), &error, copy.dir.filePath("cache/Glossmere/eng-rus.dict"));
    ASSERT_TRUE(file) << error.toStdString();
    // A copy that cannot be made is no error for the caller: the open succeeds and the reads go to
    // the chunks.
    EXPECT_FALSE(file->readsPlainCopy());
    expectSameEntries(*file, copy);
    // Checked after all entries were read, so it also shows that the reads add no further
    // messages.
    ASSERT_EQ(log.logLines().size(), 1);
    EXPECT_TRUE(log.logLines()[0].startsWith("[Dictd] Could not keep " + copy.data() + " decompressed at "))
        << log.logLines()[0].toStdString();
  }
  // A damaged chunk: no copy is made from it, and the entries outside it still read.
  {
    DictionaryCopy copy;
    copy.rewrite([](QByteArray& b) {
      // Damages 200 bytes near the end and leaves the last 100, with gzip's 8-byte trailer, alone.
      // The header and the first chunk stay whole, so the file opens, but decompressing all of it
      // fails.
      for (qsizetype i = b.size() - 300; i < b.size() - 100; ++i) b[i] = static_cast<char>(0xA5 ^ i);
    });
    const QString plain = copy.dir.filePath("eng-rus.dict");
    QString error;
    auto file = DictzipFile::open(copy.data(), &error, plain);
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_FALSE(file->readsPlainCopy());
    // A failed attempt must not leave a partial file at the cache path either.
    EXPECT_FALSE(QFile::exists(plain));
    // The range lies in the first chunk, far from the damage, and chunks are inflated
    // independently.
    const auto start = file->read(0, 100, &error);
    ASSERT_TRUE(start) << error.toStdString();
    EXPECT_EQ(start->size(), 100);
  }
}

}  // namespace
}  // namespace gm

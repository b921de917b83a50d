// Digests through libcrypto: the published test vectors, pieces fed apart, reuse after a result.
#include "mailstore/hash.h"

#include <QtTest>

using mailstore::AlgoritmoHash;
using mailstore::HashEvp;

// Checks HashEvp by three routes. The one-call calcular is held against fixed hex digests and
// against Qt's own QCryptographicHash, so both a wrong constant and a wrong digest would show. An
// object fed through adicionar in pieces must end with the same digest as a single call over the
// whole input. Last, one object is used again after resultado and then moved, which shows that
// taking a result leaves it ready for new input with the same algorithm.
class TstHash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void vectors_data();
    void vectors();
    void pieces_match_one_call();
    void reused_after_result();
};

void TstHash::vectors_data() {
    QTest::addColumn<int>("algoritmo");
    QTest::addColumn<QByteArray>("entrada");
    QTest::addColumn<QByteArray>("hex");
    const int s256 = int(AlgoritmoHash::Sha256), s1 = int(AlgoritmoHash::Sha1);
    QTest::newRow("sha256 empty") << s256 << QByteArray()
                                  << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("sha256 abc") << s256 << QByteArray("abc")
                                << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes of input: with the padding byte and the 8-byte length it no longer fits one 64-byte
    // block.
    QTest::newRow("sha256 two blocks") << s256 << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                       << QByteArray(
                                              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 1,000,000 bytes are exactly 15,625 blocks of 64, so the padding takes a block of its own.
    QTest::newRow("sha256 million a") << s256 << QByteArray(1000000, 'a')
                                      << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    QTest::newRow("sha1 empty") << s1 << QByteArray() << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    QTest::newRow("sha1 abc") << s1 << QByteArray("abc") << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
    QTest::newRow("sha1 two blocks") << s1 << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                     << QByteArray("84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

void TstHash::vectors() {
    QFETCH(int, algoritmo);
    QFETCH(QByteArray, entrada);
    QFETCH(QByteArray, hex);
    QCOMPARE(HashEvp::calcular(AlgoritmoHash(algoritmo), entrada).toHex(), hex);
    // Anything other than Sha1 is compared with SHA-256 here, so a row for a third algorithm needs
    // this choice extended.
    QCOMPARE(HashEvp::calcular(AlgoritmoHash(algoritmo), entrada),
             QCryptographicHash::hash(entrada, algoritmo == int(AlgoritmoHash::Sha1) ? QCryptographicHash::Sha1
                                                                                     : QCryptographicHash::Sha256));
}

void TstHash::pieces_match_one_call() {
    QByteArray dados;
    // The i >> 8 term shifts the pattern by one every 256 bytes, so that swapped or repeated
    // blocks would change the digest.
    for (int i = 0; i < 300000; ++i)
        dados.append(char(i * 7 + (i >> 8)));
    HashEvp h;
    // Piece sizes run 1, 4, 13, 40, 121 and so on. pos advances by the old passo before passo
    // grows, and mid() shortens the last piece to what is left.
    for (qsizetype pos = 0, passo = 1; pos < dados.size(); pos += passo, passo = passo * 3 + 1)
        h.adicionar(dados.mid(pos, passo));
    QCOMPARE(h.resultado(), mailstore::sha256(dados));
}

void TstHash::reused_after_result() {
    HashEvp h(AlgoritmoHash::Sha1);
    h.adicionar("junk", 4);
    (void)h.resultado();
    h.adicionar(QByteArrayView("abc"));
    // This is the digest of "abc" alone; anything left over from "junk" would change it.
    QCOMPARE(h.resultado().toHex(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    HashEvp movido(std::move(h));
    movido.adicionar(QByteArrayView("abc"));
    QCOMPARE(movido.resultado(), mailstore::sha1("abc"));
}

QTEST_APPLESS_MAIN(TstHash)
#include "tst_hash.moc"

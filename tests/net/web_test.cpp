#include "net/web/httpanswer.h"
#include "net/web/pictures.h"
#include "net/web/webproxy.h"
#include "net/web/webrequest.h"
#include "net/web/weburl.h"

#include "support/scratch.h"
#include "support/webserver.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(WebProblem)

namespace {

struct Result
{
    QByteArray bytes;
    WebProblem problem = WebProblem::None;
};

/// Fetches and waits for the end.
Result fetched(const WebForTest &web, const QString &url, const WebProxy &proxy = {})
{
    Result result;
    QEventLoop loop;
    WebRequest request(QUrl(url), web.access, proxy);
    QObject::connect(&request, &WebRequest::finished, &loop,
                     [&](const QByteArray &bytes, WebProblem problem) {
                         result = {bytes, problem};
                         loop.quit();
                     });
    request.start();
    loop.exec(); // the request has its own limit of time
    return result;
}

QString urlAt(const WebServer &server, const char *rest, const char *scheme = "http")
{
    return u"%1://pictures.example:%2%3"_s.arg(QLatin1String(scheme))
        .arg(server.port())
        .arg(QLatin1String(rest));
}

QByteArray headOf(const QByteArray &line, const QByteArray &host)
{
    return "GET " + line + " HTTP/1.1\r\nHost: " + host +
           "\r\nAccept: image/*\r\nUser-Agent: Mozilla/5.0\r\nAccept-Encoding: identity\r\n"
           "Connection: close\r\n\r\n";
}

} // namespace

class WebTest : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
    void ports();
    void urls_data();
    void urls();
    void answers_data();
    void answers();
    void pictures_data();
    void pictures();
    void whatIsSent();
    void whatIsSentToAProxy();
    void proxies_data();
    void proxies();
    void redirections_data();
    void redirections();
    void forbidden_data();
    void forbidden();
    void limits();
    void anotherAddress();
    void trust();
    void stopping();
};

void WebTest::addresses_data()
{
    QTest::addColumn<bool>("isGlobal");
    for (const char *text :
         {"1.1.1.1", "8.8.8.8", "100.63.255.255", "100.128.0.0", "172.15.255.255", "172.32.0.0",
          "192.167.1.1", "198.17.0.1", "198.20.0.1", "223.255.255.255", "2606:4700::1111",
          "2a00:1450:4001::200e", "2001:4860:4860::8888", "64:ff9b::8.8.8.8"})
        QTest::newRow(text) << true;
    for (const char *text : {"0.0.0.0",
                             "0.1.2.3",
                             "10.0.0.1",
                             "10.255.255.255",
                             "100.64.0.1",
                             "100.127.255.255",
                             "127.0.0.1",
                             "127.255.255.254",
                             "169.254.169.254",
                             "172.16.0.1",
                             "172.31.255.255",
                             "192.0.0.8",
                             "192.0.2.1",
                             "192.88.99.1",
                             "192.168.0.1",
                             "198.18.0.1",
                             "198.19.255.255",
                             "198.51.100.1",
                             "203.0.113.1",
                             "224.0.0.1",
                             "239.255.255.250",
                             "240.0.0.1",
                             "255.255.255.255",
                             "::",
                             "::1",
                             "::127.0.0.1",
                             "::8.8.8.8",
                             "::ffff:127.0.0.1",
                             "::ffff:8.8.8.8",
                             "64:ff9b::10.0.0.1",
                             "64:ff9b::127.0.0.1",
                             "64:ff9b:1::8.8.8.8",
                             "100::1",
                             "2001::1",
                             "2001:0:4136:e378::1",
                             "2001:2::1",
                             "2001:10::1",
                             "2001:db8::1",
                             "2002:7f00:1::1",
                             "2002:808:808::1",
                             "3fff::1",
                             "5f00::1",
                             "fc00::1",
                             "fd12:3456::1",
                             "fe80::1",
                             "fe80::1%1",
                             "2606:4700::1%1",
                             "fec0::1",
                             "ff02::1",
                             "ff0e::1",
                             ""})
        QTest::newRow(*text ? text : "none") << false;
}

void WebTest::addresses()
{
    QFETCH(bool, isGlobal);
    const QString text = QString::fromLatin1(QTest::currentDataTag());
    const QHostAddress address(text);
    QCOMPARE(address.isNull(), text == "none"_L1);
    QCOMPARE(isGlobalAddress(address), isGlobal);
    QCOMPARE(PublicPolicy().permitsAddress(address), isGlobal);
}

void WebTest::ports()
{
    QList<int> permitted;
    for (int port = 0; port <= 65535; ++port) {
        if (PublicPolicy().permitsPort(quint16(port)))
            permitted += port;
    }
    QCOMPARE(permitted, (QList<int>{80, 443, 8080, 8443}));
}

void WebTest::urls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("whole"); // empty: refused
    QTest::newRow("plain") << u"http://a.example/x.png"_s << QByteArray("http://a.example/x.png");
    QTest::newRow("no path") << u"https://a.example"_s << QByteArray("https://a.example/");
    QTest::newRow("query, fragment") << u"http://a.example?q=1&r=%20#f"_s
                                     << QByteArray("http://a.example/?q=1&r=%20");
    QTest::newRow("usual ports") << u"https://a.example:443/"_s << QByteArray("https://a.example/");
    QTest::newRow("another port") << u"http://A.Example:8080/"_s << QByteArray("http://a.example:8080/");
    QTest::newRow("port 0") << u"http://a.example:0/"_s << QByteArray();
    QTest::newRow("blank, beyond ASCII")
        << u"http://a.example/ä b"_s << QByteArray("http://a.example/%C3%A4%20b");
    QTest::newRow("line end") << u"http://a.example/a%0D%0AX:1"_s
                              << QByteArray("http://a.example/a%0D%0AX:1");
    QTest::newRow("international") << u"http://b\u00fccher.example/"_s
                                   << QByteArray("http://xn--bcher-kva.example/");
    QTest::newRow("dot at the end") << u"http://a.example./"_s << QByteArray("http://a.example/");
    QTest::newRow("user") << u"http://me@a.example/"_s << QByteArray();
    QTest::newRow("password") << u"http://me:it@a.example/"_s << QByteArray();
    for (const char *scheme : {"ftp", "file", "data", "javascript", "gopher", "cid", "ws"})
        QTest::addRow("scheme %s", scheme)
            << QString::fromLatin1(scheme) + u"://a.example/"_s << QByteArray();
    QTest::newRow("no scheme") << u"//a.example/"_s << QByteArray();
    QTest::newRow("no host") << u"http:///x"_s << QByteArray();
    QTest::newRow("address") << u"http://1.2.3.4/"_s << QByteArray("http://1.2.3.4/");
    QTest::newRow("IPv6") << u"http://[2606:4700::1]:8080/"_s << QByteArray("http://[2606:4700::1]:8080/");
    for (const char *host :
         {"router", "localhost", "a.localhost", "printer.local", "nas.home.arpa", "wiki.corp", "LOCALHOST.",
          "a.internal", "a..example", ".a.example", "1.2.3.4.5", "a.example.0x7f", "999.1.1.1", "a.1"})
        QTest::addRow("host %s", host) << u"http://%1/"_s.arg(QLatin1String(host)) << QByteArray();
    QTest::newRow("long") << u"http://a.example/"_s + QString(9000, u'x') << QByteArray();
}

void WebTest::urls()
{
    QFETCH(QString, url);
    const std::optional<WebUrl> parts = webUrlOf(QUrl(url));
    QTEST(parts ? parts->whole() : QByteArray(), "whole");
}

void WebTest::answers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<WebProblem>("problem");
    const auto row = [](const char *name, const QByteArray &bytes, int status, const QByteArray &content,
                        WebProblem problem = WebProblem::None) {
        QTest::newRow(name) << bytes << status << content << problem;
    };
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    row("length", ok + "Content-Length: 5\r\n\r\nhello", 200, "hello");
    row("length 0", ok + "Content-Length: 0\r\n\r\n", 200, "");
    row("more than announced", ok + "Content-Length: 2\r\n\r\nhello", 200, "he");
    row("less", ok + "Content-Length: 9\r\n\r\nhello", 200, "hello", WebProblem::CutShort);
    row("to the end", ok + "\r\nhello", 200, "hello");
    row("HTTP/1.0", "HTTP/1.0 200\r\n\r\nhello", 200, "hello");
    row("bare line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhe", 200, "he");
    row("the same length twice", ok + "Content-Length: 5, 5\r\nContent-Length: 5\r\n\r\nhello", 200, "hello");
    row("two lengths", ok + "Content-Length: 5\r\nContent-Length: 4\r\n\r\nhello", 200, "",
        WebProblem::BadAnswer);
    for (const char *length : {"-1", "+5", "5x", "", "0x5", "99999999999999999999", "1e3"})
        row(qPrintable(u"length '%1'"_s.arg(QLatin1String(length))),
            ok + "Content-Length: " + length + "\r\n\r\nhello", 200, "", WebProblem::BadAnswer);
    row("too long", ok + "Content-Length: 101\r\n\r\n", 200, "", WebProblem::TooLarge);
    row("too long without a word", ok + "\r\n" + QByteArray(101, 'x'), 200, {}, WebProblem::TooLarge);
    row("chunks", chunked + "3\r\nhel\r\n2;a=b\r\nlo\r\n0\r\nTrailer: x\r\n\r\n", 200, "hello");
    row("chunks and a length",
        ok + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 200, "hello");
    row("no last chunk", chunked + "5\r\nhello\r\n", 200, "hello", WebProblem::CutShort);
    row("no end of the trailer", chunked + "5\r\nhello\r\n0\r\n", 200, "hello", WebProblem::CutShort);
    row("chunk longer than it says", chunked + "4\r\nhello\r\n0\r\n\r\n", 200, "hell", WebProblem::BadAnswer);
    row("chunk without a size", chunked + "\r\nhello", 200, "", WebProblem::BadAnswer);
    row("chunk of negative size", chunked + "-5\r\nhello", 200, "", WebProblem::BadAnswer);
    row("huge chunk", chunked + "7fffffffffffff\r\nhello", 200, "", WebProblem::TooLarge);
    row("chunk beyond 64 bits", chunked + "ffffffffffffffffff\r\n", 200, "", WebProblem::BadAnswer);
    row("chunks, too large together", chunked + "40\r\n" + QByteArray(64, 'x') + "\r\n40\r\n", 200,
        QByteArray(64, 'x'), WebProblem::TooLarge);
    row("packed", ok + "Content-Encoding: gzip\r\n\r\nx", 200, "", WebProblem::BadAnswer);
    row("other coding", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n", 200, "", WebProblem::BadAnswer);
    row("interim", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Hints\r\nLink: x\r\n\r\n" + ok + "\r\nhello",
        200, "hello");
    row("another protocol", "HTTP/1.1 101 Switch\r\n\r\n", 101, "", WebProblem::BadAnswer);
    row("endless interims", QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(4000), 100, "",
        WebProblem::BadAnswer);
    row("not found", "HTTP/1.1 404 No\r\nContent-Length: 5\r\n\r\nhello", 404, "");
    row("folded field", ok + "X: 1\r\n 2\r\nContent-Length:5\r\n\r\nhello", 200, "hello");
    row("no colon", ok + "what\r\n\r\n", 200, "", WebProblem::BadAnswer);
    row("NUL in a field", ok + QByteArray("X: a\0b\r\n\r\n", 10), 200, "", WebProblem::BadAnswer);
    row("endless head", ok + "X: " + QByteArray(70'000, 'x'), 200, "", WebProblem::BadAnswer);
    row("another tongue", "220 mail.example ESMTP\r\n", 0, "", WebProblem::BadAnswer);
    row("HTTP/2", "HTTP/2 200\r\n\r\n", 0, "", WebProblem::BadAnswer);
    row("status of four digits", "HTTP/1.1 2000 OK\r\n\r\n", 0, "", WebProblem::BadAnswer);
    row("status cut off", "HTTP/1.1 20\r\n\r\n", 0, "", WebProblem::BadAnswer);
    row("nothing", "", 0, "", WebProblem::BadAnswer);
    row("half a head", ok + "Content-Le", 200, "", WebProblem::CutShort);
}

/// Whole, and byte by byte: where the network cuts must not matter.
void WebTest::answers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, content);
    for (const qsizetype piece : {std::max<qsizetype>(bytes.size(), 1), qsizetype(1)}) {
        HttpAnswer answer(HttpAnswer::Content::Wanted, 100);
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            answer.take(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        answer.close();
        QTEST(answer.status(), "status");
        QTEST(answer.problem(), "problem");
        QCOMPARE(answer.isComplete(), answer.problem() == WebProblem::None);
        if (!content.isNull()) // how much came before the limit depends on the pieces
            QCOMPARE(answer.content(), content);
    }
}

void WebTest::pictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isPicture");
    const auto row = [](const char *name, const QByteArray &bytes, bool isPicture) {
        QTest::newRow(name) << bytes.leftJustified(40, '\0') << isPicture;
    };
    row("PNG", "\x89PNG\r\n\x1A\n", true);
    row("JPEG", "\xFF\xD8\xFF\xE0", true);
    row("GIF", "GIF89a", true);
    row("old GIF", "GIF87a", true);
    row("WebP", "RIFF1234WEBPVP8 ", true);
    row("BMP", QByteArray("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), true);
    row("a text that begins with BM", "BM is a company that builds cars", false);
    row("sound", "RIFF1234WAVEfmt ", false);
    row("SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\">", false);
    row("HTML", "<!DOCTYPE html><html>", false);
    row("PDF", "%PDF-1.7", false);
    row("TIFF", QByteArray("II*\0", 4), false);
    row("icon", QByteArray("\0\0\1\0", 4), false);
}

void WebTest::pictures()
{
    QFETCH(QByteArray, bytes);
    QTEST(beginsPicture(bytes), "isPicture");
    QVERIFY(!beginsPicture(bytes.first(kBytesThatTell - 1)));
}

void WebTest::whatIsSent()
{
    WebForTest web;
    for (const auto kind : {WebServer::Kind::Plain, WebServer::Kind::Encrypted}) {
        WebServer server(kind);
        const char *scheme = kind == WebServer::Kind::Plain ? "http" : "https";
        server.lay("/a%20b?q=1", pictureAnswer());
        QCOMPARE(server.accepted, 0);
        web.names->asked.clear();
        for (int i = 0; i < 2; ++i) { // the cookie of the first answer does not come back
            const Result result = fetched(web, urlAt(server, "/a b?q=1#part", scheme));
            QCOMPARE(result.problem, WebProblem::None);
            QCOMPARE(result.bytes, pictureBytes());
        }
        const QByteArray head = headOf("/a%20b?q=1", "pictures.example:" + QByteArray::number(server.port()));
        QCOMPARE(server.requests, (QList<QByteArray>{head, head}));
        QCOMPARE(web.names->asked, QStringList(2, u"pictures.example"_s));
    }
}

void WebTest::whatIsSentToAProxy()
{
    WebForTest web;
    WebServer proxy;
    WebServer server(WebServer::Kind::Encrypted);
    proxy.tunnelPort = server.port();
    proxy.lay("http://unknown.example/x", pictureAnswer());
    server.lay("/x", pictureAnswer());
    const WebProxy here{u"127.0.0.1"_s, proxy.port()};
    QCOMPARE(fetched(web, u"http://unknown.example/x"_s, here).bytes, pictureBytes());
    QCOMPARE(proxy.requests, QList<QByteArray>{headOf("http://unknown.example/x", "unknown.example")});

    proxy.requests.clear();
    QCOMPARE(fetched(web, u"https://pictures.example/x"_s, here).bytes, pictureBytes());
    QCOMPARE(proxy.requests, QList<QByteArray>{"CONNECT pictures.example:443 HTTP/1.1\r\n"
                                               "Host: pictures.example:443\r\n\r\n"});
    QCOMPARE(server.requests, QList<QByteArray>{headOf("/x", "pictures.example")});
    QCOMPARE(web.names->asked, QStringList()); // the proxy resolves for itself

    proxy.lay("http://other.example/x", pictureAnswer());
    QCOMPARE(fetched(web, u"http://other.example/x"_s, {u"pictures.example"_s, proxy.port()}).bytes,
             pictureBytes());
    QCOMPARE(web.names->asked, QStringList{u"pictures.example"_s});

    proxy.requests.clear();
    QCOMPARE(fetched(web, u"http://10.0.0.1/x"_s, here).problem, WebProblem::Forbidden);
    QCOMPARE(fetched(web, u"https://10.0.0.1/x"_s, here).problem, WebProblem::Forbidden);
    QCOMPARE(proxy.requests, QList<QByteArray>());
    proxy.tunnelPort = 0; // now it answers 404 to CONNECT
    QCOMPARE(fetched(web, u"https://pictures.example/x"_s, here).problem, WebProblem::ProxyRefused);
    proxy.lay("pictures.example:443", "HTTP/1.1 200 Go on\r\n\r\nbefore anybody greeted",
              WebServer::Then::Wait);
    QCOMPARE(fetched(web, u"https://pictures.example/x"_s, here).problem, WebProblem::BadAnswer);
}

void WebTest::proxies_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("result");
    QTest::newRow("none") << u""_s << u"3128"_s << u":0"_s;
    QTest::newRow("both") << u"proxy.corp"_s << u"3128"_s << u"proxy.corp:3128"_s;
    QTest::newRow("as a URL") << u" http://Proxy/ "_s << u" 3128 "_s << u"proxy:3128"_s;
    QTest::newRow("no port") << u"192.168.0.1"_s << u""_s << u"192.168.0.1:8080"_s;
    QTest::newRow("port no number") << u"proxy"_s << u"http"_s << u"unusable"_s;
    QTest::newRow("port 0") << u"proxy"_s << u"0"_s << u"unusable"_s;
    QTest::newRow("port too great") << u"proxy"_s << u"70000"_s << u"unusable"_s;
    QTest::newRow("no host") << u"a b"_s << u""_s << u"unusable"_s;
    QTest::newRow("another kind") << u"socks5://proxy"_s << u""_s << u"unusable"_s;
}

void WebTest::proxies()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    const Scratch scratch;
    setStringSetting(Setting::WebProxy, host);
    setStringSetting(Setting::WebProxyPort, port);
    const std::optional<WebProxy> proxy = webProxyOfSettings();
    QTEST(proxy ? u"%1:%2"_s.arg(proxy->host).arg(proxy->port) : u"unusable"_s, "result");
}

void WebTest::redirections_data()
{
    QTest::addColumn<QByteArray>("location"); // PORT stands for the server's
    QTest::addColumn<WebProblem>("problem");
    QTest::addColumn<QStringList>("asked"); // names after the first
    const auto row = [](const char *name, const QByteArray &location, WebProblem problem,
                        const QStringList &asked = {}) {
        QTest::newRow(name) << location << problem << asked;
    };
    row("path", "/picture", WebProblem::None, {u"pictures.example"_s});
    row("relative", "picture", WebProblem::None, {u"pictures.example"_s});
    row("another host", "http://other.example:PORT/picture", WebProblem::None, {u"other.example"_s});
    row("without a scheme", "//other.example:PORT/picture", WebProblem::None, {u"other.example"_s});
    row("into the private network", "http://inner.example/picture", WebProblem::Forbidden,
        {u"inner.example"_s});
    row("a private address", "http://192.168.1.1/picture", WebProblem::Forbidden);
    row("this machine in IPv6", "http://[::1]:PORT/picture", WebProblem::Forbidden);
    row("this machine, mapped", "http://[::ffff:127.0.0.1]:PORT/picture", WebProblem::Forbidden);
    row("this machine by name", "http://localhost:PORT/picture", WebProblem::BadAddress);
    row("a user", "http://me:secret@pictures.example:PORT/picture", WebProblem::BadAddress);
    row("a file", "file:///etc/passwd", WebProblem::BadAddress);
    row("data", "data:image/png;base64,iVBORw0KGgo=", WebProblem::BadAddress);
    row("nowhere", "", WebProblem::BadAnswer);
    row("itself", "/", WebProblem::Redirections, QStringList(5, u"pictures.example"_s));
    row("what is not there", "/other", WebProblem::Refused, {u"pictures.example"_s});
}

void WebTest::redirections()
{
    QFETCH(QByteArray, location);
    QFETCH(QStringList, asked);
    for (const int status : {301, 302, 303, 307, 308}) {
        WebForTest web;
        WebServer server;
        QByteArray here = location;
        server.lay("/", redirectTo(here.replace("PORT", QByteArray::number(server.port())), status));
        server.lay("/picture", pictureAnswer());
        const Result result = fetched(web, urlAt(server, "/"));
        QTEST(result.problem, "problem");
        QCOMPARE(result.bytes.isEmpty(), result.problem != WebProblem::None);
        QCOMPARE(web.names->asked, QStringList{u"pictures.example"_s} + asked);
        for (const QByteArray &request : server.requests) {
            QVERIFY(!request.contains("Referer") && !request.contains("Cookie"));
            QVERIFY(!request.contains("secret"));
        }
    }
}

void WebTest::forbidden_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<WebProblem>("problem");
    QTest::newRow("private name") << u"http://inner.example/"_s << WebProblem::Forbidden;
    QTest::newRow("a private address among others") << u"http://rebound.example/"_s << WebProblem::Forbidden;
    QTest::newRow("unknown name") << u"http://nowhere.example/"_s << WebProblem::NoSuchHost;
    QTest::newRow("hexadecimal") << u"http://0x0a.1/"_s << WebProblem::Forbidden; // QUrl makes 10.0.0.1 of it
    QTest::newRow("one number") << u"http://167772161/"_s << WebProblem::Forbidden;
    QTest::newRow("octal") << u"http://012.0.0.1/"_s << WebProblem::Forbidden;
    QTest::newRow("wide digits") << u"http://\uff11\uff10.0.0.1/"_s << WebProblem::Forbidden;
}

void WebTest::forbidden()
{
    QFETCH(QString, url);
    QTEST(fetched(WebForTest(), url).problem, "problem");
}

void WebTest::limits()
{
    WebForTest web;
    WebServer server;
    server.lay("/drip", "HTTP/1.1 200 OK\r\n\r\n" + pictureBytes(), WebServer::Then::Drip);
    server.lay("/silent", "", WebServer::Then::Wait);
    server.lay("/page", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n<!DOCTYPE html><html>",
               WebServer::Then::Drip);
    server.lay("/announced", pictureAnswer(pictureBytes(50'001)), WebServer::Then::Wait);
    server.lay("/endless", "HTTP/1.1 200 OK\r\n\r\n" + pictureBytes(200'000), WebServer::Then::Wait);
    server.lay("/largest", pictureAnswer(pictureBytes(50'000)));
    web.access.limits.bytes = 50'000;
    QCOMPARE(fetched(web, urlAt(server, "/page")).problem, WebProblem::NoPicture); // not waited for
    QCOMPARE(fetched(web, urlAt(server, "/announced")).problem, WebProblem::TooLarge);
    QCOMPARE(fetched(web, urlAt(server, "/endless")).problem, WebProblem::TooLarge);
    QCOMPARE(fetched(web, urlAt(server, "/largest")).bytes.size(), 50'000);
    web.access.limits.wholeMilliseconds = 100;
    QCOMPARE(fetched(web, urlAt(server, "/drip")).problem, WebProblem::TooSlow);
    QCOMPARE(fetched(web, urlAt(server, "/silent")).problem, WebProblem::TooSlow);
    QTRY_COMPARE(server.open, 0); // all that was given up is closed
}

/// Where one address of a name does not answer, the next is tried; all of them were checked.
void WebTest::anotherAddress()
{
    WebForTest web;
    WebServer server;
    server.lay("/", pictureAnswer());
    struct Permissive : PolicyForTest
    {
        bool permitsAddress(const QHostAddress &address) const override { return address.isLoopback(); }
    };
    web.access.policy = std::make_shared<Permissive>();
    const QHostAddress dead(u"127.0.0.2"_s); // the server listens at .1 only
    web.names->names[u"pictures.example"_s].prepend(dead);
    QCOMPARE(fetched(web, urlAt(server, "/")).problem, WebProblem::None);
    web.names->names[u"pictures.example"_s] = {dead, dead};
    QCOMPARE(fetched(web, urlAt(server, "/")).problem, WebProblem::NoConnection);
    QCOMPARE(server.accepted, 1);
}

void WebTest::trust()
{
    WebForTest web;
    WebServer server(WebServer::Kind::Encrypted);
    WebServer plain;
    server.lay("/", pictureAnswer());
    server.lay("/down", redirectTo("http://pictures.example:" + QByteArray::number(plain.port()) + '/'));
    const QString wrongName = u"https://other.example:%1/"_s.arg(server.port());
    QCOMPARE(fetched(web, urlAt(server, "/", "https")).problem, WebProblem::None);
    QCOMPARE(fetched(web, wrongName).problem, WebProblem::NotTrusted);
    QCOMPARE(fetched(web, urlAt(server, "/down", "https")).problem, WebProblem::Downgrade);
    QCOMPARE(plain.accepted, 0);
    web.access.tls = WebAccess::toTheWorld().tls;
    QCOMPARE(fetched(web, urlAt(server, "/", "https")).problem, WebProblem::NotTrusted);
    QCOMPARE(server.requests.size(), 2); // those who are not trusted are told nothing
}

void WebTest::stopping()
{
    WebForTest web;
    WebServer server;
    server.lay("/", "HTTP/1.1 200 OK\r\n\r\n", WebServer::Then::Drip);
    auto request = std::make_unique<WebRequest>(QUrl(urlAt(server, "/")), web.access, WebProxy());
    const QSignalSpy finished(request.get(), &WebRequest::finished);
    QTest::qWait(0);
    QCOMPARE(web.names->asked, QStringList()); // not before start()
    request->start();
    QTRY_COMPARE(server.open, 1);
    request->stop();
    QTRY_COMPARE(server.open, 0);
    QCOMPARE(finished.size(), 0);
    request->start();
    request.reset();
    QTest::qWait(0);
    QCOMPARE(server.accepted, 1);
}

QTEST_GUILESS_MAIN(WebTest)
#include "web_test.moc"

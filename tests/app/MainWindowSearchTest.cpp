// A whole search through the real window and the real engine, over pages
// served on 127.0.0.1.
#include "HttpTestServer.h"
#include "ui/Boxes.h"
#include "app/MainWindowView.h"
#include "app/ResultListModel.h"
#include "app/Unit1.h"
#include "base/FolderLock.h"
#include "search/engine/EngineProfile.h"
#include "search/engine/WebEngineBrowserHost.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using lt::test::HttpTestServer;
using lt::test::TempDir;

namespace {
// The enabled state of SpeedButton1 to SpeedButton4 as '1' or '0', in order; "0010" means only
// SpeedButton3 is enabled.
std::string commands(TForm1& f)
{
    std::string s;
    for (QToolButton* b : {f.controls().SpeedButton1, f.controls().SpeedButton2, f.controls().SpeedButton3, f.controls().SpeedButton4})
        s += b->isEnabled() ? '1' : '0';
    return s;
}

// A window that searches on the real engine: connected, without pauses, its
// files in folder.
TForm1::Services searchServices(const std::string& folder)
{
    TForm1::Services s;
    // networkCheck answers a fixed address and pause returns at once, so the search neither checks
    // the network nor waits.
    s.networkCheck = [] { return std::string("192.0.2.1"); };
    s.pause = [](int) {};
    s.programFolder = folder;
    return s;
}

// Whether the window's search comes to its end within a minute.
bool finishes(TForm1& form)
{
    // Field 6 of the status bar holds the search's state; qWaitFor polls it for up to 60000 ms
    // while handling events.
    return QTest::qWaitFor([&] { return form.controls().StatusBar1[6]->text() == "搜索已经结束!"; }, 60000);
}
} // namespace

TEST(WindowSearch, ThreePagesFromChooseListToFinish)
{
    TempDir dir;
    HttpTestServer server;
    // The third link of /1, the https one, is absent from the expected results below.
    server.serveHtml("/1", "<a href='/a'>a</a><a href='/b'>b</a><a href='https://x/'>s</a>");
    server.serveHtml("/2", "<a href='/a'>a</a><a href='/A'>A</a><a href='/c#top'>c</a>");
    server.serveHtml("/3", "<p>no links</p>");
    // The second line has a note after a blank; the address read from it stops at the blank.
    std::string list = dir.write("list.txt", server.url("/1") + "\r\n" + server.url("/2") + " note\r\n" +
                                                 server.url("/3") + "\r\n");

    std::vector<lt::BoxRequest> boxes;
    // Records every box and accepts all but confirmations, so closing the window is answered No.
    lt::setBoxHook([&](const lt::BoxRequest& r) {
        boxes.push_back(r);
        lt::BoxAnswer a;
        a.accepted = r.kind != lt::BoxKind::Confirmation; // "No" to closing
        return a;
    });

    lt::EngineProfile profile(QString::fromStdString(dir.path() + "engine"));
    {
        TForm1::Services s = searchServices(dir.path());
        int cleans = 0;
        // Counts cache cleanings; a started search cleans once.
        s.cleanCache = [&] { ++cleans; };
        TForm1 form(s);
        lt::WebEngineBrowserHost host(*form.webBrowser(), profile);
        form.bindBrowserHost(&host);
        form.show();

        // The chooser is opened in the program folder and picks the list.
        form.view().setOpenFileChooser([&](const QString& folder) {
            EXPECT_EQ(folder.toStdString(), dir.path());
            return QString::fromStdString(list);
        });
        form.controls().SpeedButton1->click();
        // Field 1 of the status bar shows the list's line count.
        EXPECT_EQ(form.controls().StatusBar1[1]->text(), "3");
        form.controls().SpinEdit1->setValue(1);

        form.controls().SpeedButton2->click();
        EXPECT_EQ(cleans, 1);
        // While searching, only SpeedButton3 is enabled.
        EXPECT_EQ(commands(form), "0010");
        EXPECT_EQ(form.controls().StatusBar1[3]->text(), "1");
        EXPECT_EQ(form.controls().StatusBar1[6]->text(), "正在搜索...");
        EXPECT_TRUE(form.controls().Timer1->isActive());

        // Closing answered No leaves the search running.
        form.close();
        EXPECT_TRUE(form.isVisible());

        ASSERT_TRUE(finishes(form));
        // After the end, SpeedButton1, 2 and 4 are enabled and 3 is not.
        EXPECT_EQ(commands(form), "1101");
        EXPECT_FALSE(form.controls().Timer1->isActive());
        // Field 3 reaches 3 as all the list's lines have been taken.
        EXPECT_EQ(form.controls().StatusBar1[3]->text(), "3");
        // "/A" repeats "/a" on its page with letter case ignored.
        EXPECT_EQ(form.results().captions().join(' ').toStdString(),
                  server.url("/a") + " " + server.url("/b") + " " + server.url("/a") + " " + server.url("/c#top"));
        // Field 5 shows four results, as many as the captions.
        EXPECT_EQ(form.controls().StatusBar1[5]->text(), "4");
        // The settings file, lines ended by CR LF, begins with the list's path.
        EXPECT_EQ(lt::test::readFile(dir.file("linktrawler.ini")),
                  list + "\r\n3\r\n3\r\nwebno\r\n1\r\nfilterno\r\n");
        // The close confirmation is the only box of the search.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, lt::BoxKind::Confirmation);
        // host is destroyed before form at the end of this block, so form must not keep its
        // pointer.
        form.bindBrowserHost(nullptr);
    }
    // The hook captures boxes, which dies with the test, so it is removed.
    lt::setBoxHook({});
}

TEST(WindowSearch, AListInAFolderWhoseNameIsNotUtf8IsContinuedAfterARestart)
{
    TempDir dir;
    HttpTestServer server;
    server.serveHtml("/1", "<a href='/from-1'>1</a>");
    server.serveHtml("/2", "<a href='/from-2'>2</a>");
    // Folder "网址" named in GB2312, as a disk from the original platform has it.
    const std::string folder = dir.path() + "\xcd\xf8\xd6\xb7";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string list = folder + "/list.txt";
    {
        std::ofstream out(list, std::ios::binary);
        out << server.url("/1") << "\r\n" << server.url("/2") << "\r\n";
    }

    std::vector<lt::BoxRequest> boxes;
    lt::setBoxHook([&](const lt::BoxRequest& r) {
        boxes.push_back(r);
        lt::BoxAnswer a;
        a.accepted = r.kind != lt::BoxKind::Confirmation;
        // Any box asking for text is answered "1".
        a.text = "1";
        return a;
    });
    lt::EngineProfile profile(QString::fromStdString(dir.path() + "engine"));
    const TForm1::Services s = searchServices(dir.path());
    {
        TForm1 form(s);
        lt::WebEngineBrowserHost host(*form.webBrowser(), profile);
        form.bindBrowserHost(&host);
        // The dialog answers in Qt's reading of the name, with U+FFFD for
        // the bytes that are not UTF-8.
        form.view().setOpenFileChooser([&](const QString&) { return QFile::decodeName(QByteArray::fromStdString(list)); });
        form.controls().SpeedButton1->click();
        // Edit1 shows the decoded name, while the search itself opens the list under its raw
        // bytes.
        EXPECT_EQ(form.controls().Edit1->text(), QString::fromStdString(dir.path()) + "网址/list.txt");
        EXPECT_EQ(form.controls().StatusBar1[1]->text(), "2");
        form.controls().SpinEdit1->setValue(1);
        form.controls().SpeedButton2->click();
        ASSERT_TRUE(finishes(form));
        EXPECT_EQ(form.results().captions().join(' ').toStdString(), server.url("/from-1") + " " + server.url("/from-2"));
        form.bindBrowserHost(nullptr);
    }
    // The settings file keeps the path's raw bytes, not their decoded form, so the restart below
    // finds the list.
    EXPECT_EQ(lt::test::readFile(dir.file("linktrawler.ini")), list + "\r\n2\r\n2\r\nwebno\r\n1\r\nfilterno\r\n");
    {
        // The next run restores the list and continues it after line 1.
        TForm1 form(s);
        lt::WebEngineBrowserHost host(*form.webBrowser(), profile);
        form.bindBrowserHost(&host);
        EXPECT_EQ(form.controls().Edit1->text(), QString::fromStdString(dir.path()) + "网址/list.txt");
        // SpeedButton4 continues the stored search, so only /2 is loaded again.
        form.controls().SpeedButton4->click();
        ASSERT_TRUE(finishes(form));
        EXPECT_EQ(form.results().captions().join(' ').toStdString(), server.url("/from-2"));
        form.bindBrowserHost(nullptr);
    }
    // The missing-list message never appears: the raw-byte path was found in both runs.
    for (const auto& b : boxes)
        EXPECT_NE(b.text, "网址列表文件不存在！");
    // /2 was loaded once by the first run and once by the continuation.
    EXPECT_EQ(server.requestCount("/2"), 2);
    lt::setBoxHook({});
}

TEST(WindowSearch, ResultsSavedWithSaveAndSearchedAgainLoadTheSamePages)
{
    TempDir dir;
    HttpTestServer server;
    const std::string port = std::to_string(server.port());
    // Links with non-ASCII paths and queries, a space, an encoded slash, accented letters and a
    // non-ASCII host name.
    server.serveHtml("/links.html", "<a href='/k-na-中文'>1</a><a href='/s?q=中文'>2</a><a href='/a b'>3</a>"
                                    "<a href='/p%2Fq'>4</a><a href='/Été'>5</a>"
                                    "<a href='http://中文.example:" + port + "/路径?查询=值'>6</a>");
    HttpTestServer::Response gbk;
    gbk.contentType = "text/html; charset=gb2312";
    gbk.body = "<a href='/s?q=\xd6\xd0\xce\xc4'>gb</a>"; // "中文" in GB2312
    server.serve("/gbk.html", gbk);
    const std::string list = dir.write("list.txt", server.url("/links.html") + "\r\n" + server.url("/gbk.html") + "\r\n");
    const std::string saved = dir.file("saved.txt");

    lt::setBoxHook([](const lt::BoxRequest&) { return lt::BoxAnswer{}; });
    lt::EngineProfile profile(QString::fromStdString(dir.path() + "engine"));
    {
        TForm1 form(searchServices(dir.path()));
        lt::WebEngineBrowserHost host(*form.webBrowser(), profile);
        form.bindBrowserHost(&host);
        form.controls().SpinEdit1->setValue(1);
        auto search = [&](const std::string& path) {
            form.view().setOpenFileChooser([&](const QString&) { return QString::fromStdString(path); });
            form.controls().SpeedButton1->click();
            form.controls().SpeedButton2->click();
            return finishes(form);
        };
        ASSERT_TRUE(search(list));
        // As the captions show them: the space becomes %20 and %2F stays, non-ASCII text appears
        // decoded, and the GB2312 query stays percent-encoded.
        const std::vector<std::string> shown = {
            server.url("/k-na-中文"), server.url("/s?q=中文"), server.url("/a%20b"), server.url("/p%2Fq"),
            server.url("/Été"), "http://中文.example:" + port + "/路径?查询=值", server.url("/s?q=%D6%D0%CE%C4")};
        std::string captions, file;
        for (const std::string& link : shown) {
            captions += link + " ";
            file += link + "\r\n";
        }
        EXPECT_EQ(form.results().captions().join(' ').toStdString() + " ", captions);

        // The save chooser names saved.txt, and SpeedButton5 writes the results there.
        form.setSaveFileChooser([&] { return std::optional<QString>(QString::fromStdString(saved)); });
        form.controls().SpeedButton5->click();
        // One link per line, each ended by CR LF, in caption order.
        EXPECT_EQ(lt::test::readFile(saved), file);

        // The saved file is searched as a list of its own.
        ASSERT_TRUE(search(saved));
        form.bindBrowserHost(nullptr);
    }
    // Each saved link loaded the page the engine's own link named.
    for (const char* target : {"/k-na-%E4%B8%AD%E6%96%87", "/s?q=%E4%B8%AD%E6%96%87", "/a%20b", "/p%2Fq", "/%C3%89t%C3%A9",
                               "/%E8%B7%AF%E5%BE%84?%E6%9F%A5%E8%AF%A2=%E5%80%BC", "/s?q=%D6%D0%CE%C4"})
        EXPECT_EQ(server.requestCount(target), 1) << target;
    lt::setBoxHook({});
}

// While another search (linktrawl) holds the program folder, the window
// starts and continues nothing and writes none of its files; once the
// other has ended, it searches, and holds the folder meanwhile.
TEST(WindowSearch, AnotherSearchHoldingTheFolderKeepsTheWindowsHandsOff)
{
    TempDir dir;
    HttpTestServer server;
    server.serveHtml("/1", "<a href='/from-1'>1</a>");
    const std::string list = dir.write("list.txt", server.url("/1") + "\r\n");
    std::vector<lt::BoxRequest> boxes;
    lt::setBoxHook([&](const lt::BoxRequest& r) {
        boxes.push_back(r);
        return lt::BoxAnswer{};
    });
    lt::EngineProfile profile(QString::fromStdString(dir.path() + "engine"));
    {
        TForm1 form(searchServices(dir.path()));
        lt::WebEngineBrowserHost host(*form.webBrowser(), profile);
        form.bindBrowserHost(&host);
        form.show();
        form.view().setOpenFileChooser([&](const QString&) { return QString::fromStdString(list); });
        form.controls().SpeedButton1->click();
        form.controls().SpinEdit1->setValue(1);

        // A second lock on the program folder stands in for the other search.
        auto other = std::make_unique<lt::FolderLock>(dir.path());
        ASSERT_TRUE(other->tryTake());
        const std::string inUse = "另一个搜索正在使用本程序文件夹中的进程文件，请等它结束后再试。";
        // Starting, continuing and SpeedButton8 each give one information box and start no timer.
        for (QToolButton* b : {form.controls().SpeedButton2, form.controls().SpeedButton4,
                               form.controls().SpeedButton8}) {
            boxes.clear();
            b->click();
            ASSERT_EQ(boxes.size(), 1u) << b->objectName().toStdString();
            EXPECT_EQ(boxes[0].kind, lt::BoxKind::Information);
            EXPECT_EQ(boxes[0].text.toStdString(), inUse);
            EXPECT_FALSE(form.controls().Timer1->isActive());
        }
        // No settings file was written, and the list's page was never requested.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("linktrawler.ini"))));
        EXPECT_EQ(server.requestCount("/1"), 0);

        // Releasing the other lock lets the next start go ahead.
        other.reset();
        boxes.clear();
        form.controls().SpeedButton2->click();
        EXPECT_TRUE(form.controls().Timer1->isActive());
        // Meanwhile linktrawl, or another window, finds the folder taken.
        lt::FolderLock again(dir.path());
        EXPECT_TRUE(again.heldElsewhere());
        ASSERT_TRUE(finishes(form));
        EXPECT_FALSE(again.heldElsewhere());
        // The start after the release shows no box.
        EXPECT_TRUE(boxes.empty());
        // host is destroyed before form at the end of this block, so form must not keep its
        // pointer.
        form.bindBrowserHost(nullptr);
    }
    // The hook captures boxes, which dies with the test, so it is removed.
    lt::setBoxHook({});
}

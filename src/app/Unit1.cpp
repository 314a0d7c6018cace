/*
 * Builds the program's main window: a toolbar, an option row, a filter panel, the result list
 * beside a browser pane, a seven-panel status bar and a step timer. The constructor wires every
 * button, timer tick and tray command through guard into handlers that mostly forward to a
 * SearchController made in FormCreate; that call comes last because it needs view_, stepTimer_ and
 * whatever host_ was already bound. Around the controller the window adds a lock on the program
 * folder that is held only while a search runs, the saving of the result captions to a chosen
 * file, tray hiding and a confirmed close that tears the search down before quitting.
 */
#include "app/Unit1.h"

#include "app/MainWindowTray.h"
#include "app/MainWindowView.h"
#include "app/ResultListModel.h"
#include "app/ResultListView.h"
#include "base/Files.h"
#include "search/Interval.h"
#include "search/ProgressFile.h"
#include "search/ResultListFile.h"
#include "search/engine/QtStepTimer.h"
#include "ui/AppInfo.h"
#include "ui/Boxes.h"
#include "ui/ErrorGuard.h"
#include "ui/FileFilter.h"
#include "ui/FileNames.h"
#include "ui/ModalWindows.h"
#include "ui/WindowLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QToolTip>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
// Said when linktrawl, or another copy of this program, searches with the
// files of this folder.
constexpr const char* kFolderInUse = "另一个搜索正在使用本程序文件夹中的进程文件，请等它结束后再试。";

// Wraps inner in a one-pixel panel frame of the given shadow with a one-pixel margin; the frame is
// the widget to place.
QFrame* bevel(QWidget* inner, QFrame::Shadow shadow, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | shadow);
    frame->setLineWidth(1);
    auto* l = new QVBoxLayout(frame);
    l->setContentsMargins(1, 1, 1, 1);
    l->addWidget(inner);
    return frame;
}
} // namespace

TForm1::TForm1(Services services, QWidget* parent) : QMainWindow(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(lt::kProductCaption) + QStringLiteral("  ") + QString::fromUtf8(lt::kMakerLine));
    setFont(lt::songTiFont());
    setWindowIcon(lt::programIcon());
    // Hiding into the tray or closing the last other window must not end the
    // program: only the confirmed close of this window does (closeEvent).
    QApplication::setQuitOnLastWindowClosed(false);
    // The other windows are modal to this one's family, so that the tray
    // icon still answers while they run.
    lt::setModalOwner(this);

    // The column stacks the toolbar strip, the option row, the filter panel and the body; only the
    // body has stretch, so it alone grows with the window.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* strip = new QWidget(central);
    strip->setFixedHeight(31);
    buildToolbar(strip);
    column->addWidget(strip);
    column->addWidget(buildOptionRow());
    column->addWidget(buildFilterPanel());
    column->addWidget(buildBody(), 1);
    setCentralWidget(central);
    buildStatusBar();

    // Timer1 drives the search: QtStepTimer wraps it below, and each tick runs the controller's
    // step.
    controls_.Timer1 = new QTimer(this);
    controls_.Timer1->setInterval(5000);
    connect(controls_.Timer1, &QTimer::timeout, this, [this] { guard([this] { Timer1Timer(); }); });

    // The first step and Finish are clicked by the program, never by the user.
    controls_.Button1 = new QPushButton(this);
    controls_.Button1->hide();
    connect(controls_.Button1, &QPushButton::clicked, this, [this] { guard([this] { Button1Click(); }); });
    controls_.BitBtn1 = new QPushButton(this);
    controls_.BitBtn1->hide();
    connect(controls_.BitBtn1, &QPushButton::clicked, this, [this] { guard([this] { BitBtn1Click(); }); });

    lt::setOuterSize(*this, QSize(575, 421));
    lt::centreOnScreen(*this);

    // view_ reads controls_ and results_, so it can only be made after the build calls above have
    // filled them; results_ is created in buildBody.
    view_ = new lt::MainWindowView(*this, controls_, *results_, this);
    stepTimer_ = std::make_unique<lt::QtStepTimer>(*controls_.Timer1);

    // Each tray command is wrapped by command, so it runs through guard like the buttons.
    lt::MainWindowTray::Commands tray;
    tray.restore = command(&TForm1::N17Click);
    tray.minimise = command(&TForm1::N18Click);
    tray.contact = command(&TForm1::N14Click);
    tray.homePage = command(&TForm1::N20Click);
    tray.about = command(&TForm1::N15Click);
    tray.exit = command(&TForm1::N23Click);
    tray_ = new lt::MainWindowTray(*this, std::move(tray), this);
    guard([this] { tray_->create(); });

    guard([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // The controller refers to the found set and the timer: it goes first.
    controller_.reset();
}

void TForm1::buildToolbar(QWidget* strip)
{
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 4, 2, 4);
    row->setSpacing(0);
    // Makes a flat 55 by 23 button that never takes focus and runs handler through command; it is
    // returned so that it can be kept in controls_.
    auto button = [&](const char* caption, const char* tip, void (TForm1::*handler)()) {
        auto* b = new QToolButton(strip);
        b->setText(QString::fromUtf8(caption));
        b->setToolTip(QString::fromUtf8(tip));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(55, 23);
        connect(b, &QToolButton::clicked, this, command(handler));
        row->addWidget(b);
        return b;
    };
    controls_.SpeedButton1 = button("网址", "选择网址列表", &TForm1::N1Click);
    controls_.SpeedButton2 = button("搜索", "开始链接搜索", &TForm1::N2Click);
    controls_.SpeedButton3 = button("终止", "终止链接搜索", &TForm1::N3Click);
    controls_.SpeedButton4 = button("继续", "继续搜索链接", &TForm1::N4Click);
    controls_.SpeedButton5 = button("保存", "保存搜索结果", &TForm1::N5Click);
    controls_.SpeedButton6 = button("创建", "创建BBS网址列表", &TForm1::N28Click);
    controls_.SpeedButton8 = button("进程", "保存搜索进程", &TForm1::SpeedButton8Click);
    controls_.SpeedButton9 = button("关于", "关于本软件", &TForm1::N15Click);
    controls_.SpeedButton10 = button("退出", "退出软件系统", &TForm1::SpeedButton10Click);
    row->addStretch(1);
}

// The spin box is bounded by the interval constants. Edit1 is read-only, so the list path in it
// changes only through code.
QWidget* TForm1::buildOptionRow()
{
    auto* panel = new QWidget(this);
    panel->setFixedHeight(26);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 2, 2);
    row->setSpacing(4);
    row->addWidget(new QLabel(QStringLiteral("搜索间隔[秒]："), panel));
    controls_.SpinEdit1 = new QSpinBox(panel);
    controls_.SpinEdit1->setRange(lt::kIntervalMin, lt::kIntervalMax);
    controls_.SpinEdit1->setValue(lt::kIntervalDefault);
    controls_.SpinEdit1->setFixedWidth(50);
    row->addWidget(controls_.SpinEdit1);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("网址列表："), panel));
    controls_.Edit1 = new QLineEdit(panel);
    controls_.Edit1->setReadOnly(true);
    row->addWidget(controls_.Edit1, 1);
    return panel;
}

QWidget* TForm1::buildFilterPanel()
{
    auto* panel = new QWidget(this);
    panel->setFixedHeight(64);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 2, 2);
    row->setSpacing(6);

    auto* options = new QVBoxLayout;
    options->setSpacing(4);
    controls_.CheckBox1 = new QCheckBox(QStringLiteral("只搜索本站链接"), panel);
    controls_.CheckBox2 = new QCheckBox(QStringLiteral("启用网址筛选"), panel);
    for (QCheckBox* box : {controls_.CheckBox1, controls_.CheckBox2}) {
        box->setLayoutDirection(Qt::RightToLeft); // caption on the left of the box
        options->addWidget(box);
    }
    row->addLayout(options);

    // Adds a label and a non-wrapping memo; Tab moves the focus out of the memo instead of
    // inserting a tab.
    auto memo = [&](const char* label, const char* initial) {
        row->addWidget(new QLabel(QString::fromUtf8(label), panel));
        auto* m = new QPlainTextEdit(QString::fromUtf8(initial), panel);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setTabChangesFocus(true);
        row->addWidget(m, 1);
        return m;
    };
    controls_.Memo1 = memo("链接须包含", "http://");
    controls_.Memo2 = memo("链接不包含", "#");
    return panel;
}

QWidget* TForm1::buildBody()
{
    // A splitter between the list and the browser pane lets the user widen
    // the list; the default layout is the list at its fixed width.
    auto* body = new QSplitter(Qt::Horizontal, this);
    body->setChildrenCollapsible(false);
    body->setHandleWidth(4);

    // The published signal scrolls the list to the row that was just added.
    results_ = new lt::ResultListModel(this);
    auto* list = new lt::ResultListView(body);
    controls_.ListView1 = list;
    list->setModel(results_);
    connect(results_, &lt::ResultListModel::published, list,
            [this, list](int row) { list->scrollTo(results_->index(row, 0)); });
    body->addWidget(list);

    controls_.WebBrowser1 = new QWebEngineView(body);
    // The browser sits in a sunken frame inside a raised one, giving it a two-level bevel.
    auto* inner = bevel(controls_.WebBrowser1, QFrame::Sunken, body);
    body->addWidget(bevel(inner, QFrame::Raised, body));
    body->setStretchFactor(0, 0);
    body->setStretchFactor(1, 1);
    // Asking for the window's whole width for the browser gives it all the width that the list
    // does not take.
    body->setSizes({lt::ResultListView::kDefaultWidth, width()});
    return body;
}

void TForm1::buildStatusBar()
{
    // Label and value panels alternate in the first six, which keep a fixed width; the seventh
    // stretches and starts with the contact text.
    static const int widths[7] = {39, 50, 39, 50, 39, 50, 50};
    static const char* labels[7] = {"总数：", "", "进程：", "", "链接：", "", ""};
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 7; ++i) {
        auto* panel = new QLabel(QString::fromUtf8(labels[i]), bar);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(widths[i]);
        if (i < 6) {
            panel->setFixedWidth(widths[i]);
            bar->addWidget(panel);
        } else {
            bar->addWidget(panel, 1); // the message panel takes the rest
        }
        controls_.StatusBar1[static_cast<std::size_t>(i)] = panel;
    }
    controls_.StatusBar1[6]->setText(QString::fromUtf8(lt::kStatusContact));
}

// Every handler of this window runs through lt::guarded with this window.
void TForm1::guard(const std::function<void()>& handler)
{
    lt::guarded(this, handler);
}

// Returns a closure over this and the member pointer that calls the handler through guard; it may
// only run while the window lives.
std::function<void()> TForm1::command(void (TForm1::*handler)())
{
    return [this, handler] { guard([this, handler] { (this->*handler)(); }); };
}

// May be called before FormCreate: host_ keeps the host and FormCreate passes it on. A null host
// clears host_ and installs no completion handler.
void TForm1::bindBrowserHost(lt::BrowserHost* host)
{
    host_ = host;
    if (controller_)
        controller_->bindBrowserHost(host);
    if (host)
        host->setCompletionHandler([this] { guard([this] { WebBrowser1DocumentComplete(); }); });
}

void TForm1::setAuxiliaryWindows(QDialog* about, QDialog* bbs)
{
    about_ = about;
    bbs_ = bbs;
}

// found_ is made before the controller, which keeps a reference to it.
void TForm1::FormCreate()
{
    found_ = std::make_unique<lt::FoundSet>();

    // The tooltip palette is application-wide, so it also colours the tooltips of the other
    // windows.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(0, 255, 0));
    tips.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(tips);

    minimiseToTray_ = true;

    lt::SearchEnvironment env;
    env.pause = services_.pause;
    // An empty cleanCache service becomes a no-op; pause and networkCheck are passed on as they
    // are.
    env.cleanCache = services_.cleanCache ? services_.cleanCache : [] {};
    env.networkCheck = services_.networkCheck;
    controller_ = std::make_unique<lt::SearchController>(*view_, *view_, *stepTimer_,
                                                         lt::ProgressFile(services_.programFolder), *found_,
                                                         std::move(env));
    controller_->bindBrowserHost(host_);
    // The saved search is restored before the folder lock exists, so this step does not take the
    // folder.
    controller_->restoreAtStartup();
    folderLock_ = std::make_unique<lt::FolderLock>(services_.programFolder);
    // Once the position is saved, the folder is free for another search.
    controller_->setFinishedHandler([this] { folderLock_->release(); });
}

// True when this window now holds the folder; otherwise the user is told and the search must not
// begin.
bool TForm1::takeFolder()
{
    if (folderLock_->tryTake())
        return true;
    lt::informationBox(this, QString::fromUtf8(kFolderInUse));
    return false;
}

// If start or continue left no list reader open, the search did not begin, so the lock is dropped
// at once; otherwise the finished handler drops it.
void TForm1::keepFolderOnlyWhileSearching()
{
    if (!controller_->readerOpen())
        folderLock_->release();
}

// Saving and finishing do not take the folder; they only refuse while another holder has it.
bool TForm1::folderInUseElsewhere()
{
    if (!folderLock_->heldElsewhere())
        return false;
    lt::informationBox(this, QString::fromUtf8(kFolderInUse));
    return true;
}

// controller_ stays null until FormCreate has made it, so this handler and the ones after it check
// for it first.
void TForm1::N1Click()
{
    if (controller_)
        controller_->chooseList();
}

void TForm1::N2Click()
{
    if (!controller_ || !takeFolder())
        return;
    controller_->start();
    keepFolderOnlyWhileSearching();
}

void TForm1::N3Click()
{
    if (controller_)
        controller_->stop();
}

void TForm1::N4Click()
{
    if (!controller_ || !takeFolder())
        return;
    controller_->continueSearch();
    keepFolderOnlyWhileSearching();
}

void TForm1::SpeedButton8Click()
{
    if (controller_ && !folderInUseElsewhere())
        controller_->saveProgress();
}

void TForm1::Button1Click()
{
    if (controller_)
        controller_->firstStep();
}

void TForm1::BitBtn1Click()
{
    if (controller_ && !folderInUseElsewhere())
        controller_->finish();
}

void TForm1::Timer1Timer()
{
    if (controller_)
        controller_->step();
}

void TForm1::WebBrowser1DocumentComplete()
{
    if (controller_)
        controller_->pageComplete();
}

// chooseSaveFile_, when set, replaces the dialog. An empty choice means the user cancelled, and
// nothing is written.
void TForm1::N5Click()
{
    std::optional<QString> chosen;
    if (chooseSaveFile_) {
        chosen = chooseSaveFile_();
    } else {
        QFileDialog dialog(this, QStringLiteral("搜索结果保存为"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        lt::setFileFilter(dialog, QString::fromUtf8(lt::kListFileFilter));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setOption(QFileDialog::ReadOnly, false);
        if (lt::execModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (!chosen)
        return;
    lt::ResultListFile file(lt::fileSystemName(*chosen), lt::WriteErrors::Runtime);
    // One line per result caption, in list order; the file is only written out by commit.
    for (const QString& link : results_->captions())
        file.add(link.toStdString());
    file.commit();
}

void TForm1::N14Click()
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(lt::kContactMail)));
}

void TForm1::N20Click()
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(lt::kHomePage)));
}

void TForm1::N17Click()
{
    tray_->restore();
}

// When the tray cannot hide the window, it falls back to an ordinary minimise.
void TForm1::N18Click()
{
    if (tray_->canHide())
        tray_->minimiseToTray();
    else
        showMinimized();
}

void TForm1::N23Click()
{
    // Queued: the tray menu that ran this command is still open.
    QTimer::singleShot(0, this, &QWidget::close);
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Minimising while minimiseToTray_ is set and the tray can hide moves the window into the
    // tray. This is queued so that the state change ends first.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && minimiseToTray_ && tray_->canHide())
        QTimer::singleShot(0, this, [this] { guard([this] { N18Click(); }); });
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show puts the focus on the result list; later restores leave the focus where
    // it was.
    if (!shownOnce_) {
        shownOnce_ = true;
        controls_.ListView1->setFocus();
    }
}

// about_ and bbs_ stay null until setAuxiliaryWindows is called, and then these commands do
// nothing.
void TForm1::N15Click()
{
    if (about_)
        lt::execModal(*about_);
}

void TForm1::N28Click()
{
    if (bbs_)
        lt::execModal(*bbs_);
}

void TForm1::SpeedButton10Click()
{
    close();
}

bool TForm1::FormCloseQuery()
{
    return lt::confirmationBox(this, QStringLiteral("确认退出拾链宝吗?"));
}

void TForm1::FormDestroy()
{
    // The completion handler is cleared first, so a page that completes later cannot reach the
    // controller that is reset next.
    if (host_)
        host_->setCompletionHandler({});
    // The controller goes before the found set it refers to; after both, the temporary file in the
    // program folder is deleted if it exists.
    controller_.reset();
    found_.reset();
    const std::string tmp = services_.programFolder + lt::kTemporaryFileName;
    if (lt::fileExists(tmp))
        lt::deleteFile(tmp);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // closing_ lets any close after a confirmed one through without asking again.
    if (closing_) {
        event->accept();
        return;
    }
    bool confirmed = false;
    // confirmed stays false unless FormCloseQuery returns true, and then the window stays open.
    guard([&] { confirmed = FormCloseQuery(); });
    if (!confirmed) {
        event->ignore();
        return;
    }
    closing_ = true;
    // The timer stops before teardown, so no step can run against a controller that is being
    // destroyed.
    controls_.Timer1->stop();
    guard([this] { FormDestroy(); });
    event->accept();
    // Quitting is explicit because the constructor turned off quitting when the last window
    // closes.
    QApplication::quit();
}

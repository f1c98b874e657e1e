// The window painted from kept pixels looks exactly as the same window painted by Fusion
// alone, in the backing store and in a grab, through changes of every input the kept
// pixels depend on.
#include "tests/app/WindowTestSupport.h"

#include "app/PaintCacheStyle.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace quorvel::windowtest {
namespace {

// The widgets a window gave the caching style to.
std::vector<QWidget*> keptWidgets(const TfMain& window) {
    std::vector<QWidget*> kept;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (dynamic_cast<PaintCacheStyle*>(widget->style()) != nullptr) {
            kept.push_back(widget);
        }
    }
    return kept;
}

// What the window's backing store holds after a repaint of the whole window.
QImage repainted(TfMain& window) {
    window.update();
    QCoreApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage();
}

struct Step {
    const char* what;
    std::function<void(TfMain&)> change;
};

TEST(PaintCacheStyleTest, TheWindowLooksAsFusionAlonePaintsIt) {
    AnsweredPrompts prompts;
    TfMain window(&prompts);
    const std::vector<QWidget*> kept = keptWidgets(window);
    if (!PaintCacheStyle::suitsApplicationStyle()) {
        // Another style's drawing may read what the kept pixels are not compared against.
        EXPECT_TRUE(kept.empty());
        return;
    }
    ASSERT_FALSE(kept.empty());
    QStyle* keeping = kept.front()->style();
    const auto& style = dynamic_cast<const PaintCacheStyle&>(*keeping);
    // The pixels expected: the same window, the same moment, its widgets painted by the
    // application's Fusion style.
    const auto paintedByFusion = [&] {
        for (QWidget* widget : kept) {
            widget->setStyle(QApplication::style());
        }
        QCoreApplication::processEvents();
        const QImage inStore = repainted(window);
        const QImage grabbed = window.grab().toImage();
        for (QWidget* widget : kept) {
            widget->setStyle(keeping);
        }
        QCoreApplication::processEvents();
        return std::pair{inStore, grabbed};
    };

    const std::vector<Step> steps{
        {"a few log lines",
         [](TfMain& w) {
             for (int n = 0; n < 5; ++n) {
                 w.log(QStringLiteral("Subtitle stream %1 found!").arg(n));
             }
         }},
        {"the log longer and wider than its view, scrolled",
         [](TfMain& w) {
             for (int n = 0; n < 60; ++n) {
                 w.log(QStringLiteral("MPEG-2 video stream %1 found! ").arg(n).repeated(3));
             }
             w.mMessage->verticalScrollBar()->setValue(17);
         }},
        {"a line logged, the log's scroll bar painted alone inside the frames around it",
         [](TfMain& w) {
             w.log(QStringLiteral("Done."));
             w.mMessage->verticalScrollBar()->repaint();
         }},
        {"a source typed into its edit, the edit focused",
         [](TfMain& w) {
             w.activateWindow();
             w.eEVOfile->setFocus();
             w.eEVOfile->setText(QStringLiteral("D:\\HVDVD_TS\\FEATURE_1.EVO"));
         }},
        {"the window disabled", [](TfMain& w) { w.setEnabled(false); }},
        {"the window enabled again", [](TfMain& w) { w.setEnabled(true); }},
        // Nothing of the frames' own changes, only what lies beneath them.
        {"the window's background in another colour",
         [](TfMain& w) { w.setBackgroundRole(QPalette::Base); }},
        {"the XPL page",
         [](TfMain& w) {
             w.PageControl->setCurrentWidget(w.tsXPL);
             w.tvXPL->addTopLevelItem(new QTreeWidgetItem(QStringList(QStringLiteral("Title 1"))));
             w.mXPL->setPlainText(QStringLiteral("<Title id=\"1\">\n").repeated(40));
         }},
        {"the status page, the window grown",
         [](TfMain& w) {
             w.PageControl->setCurrentWidget(w.tsStatus);
             w.resize(w.width() + 57, w.height() + 83);
         }},
    };
    window.show();
    QCoreApplication::processEvents();
    for (const Step& step : steps) {
        step.change(window);
        QCoreApplication::processEvents();
        const auto [inStore, grabbed] = paintedByFusion();
        ASSERT_FALSE(inStore.isNull()) << step.what;
        const int reusedBefore = style.reusedPaints();
        // The first repaint after a change may draw anew; the next put the kept pixels back.
        for (int repaint = 0; repaint < 3; ++repaint) {
            EXPECT_EQ(repainted(window), inStore) << step.what << ", repaint " << repaint;
        }
        EXPECT_EQ(window.grab().toImage(), grabbed) << step.what;
        EXPECT_EQ(window.grab().toImage(), grabbed) << step.what << ", again";
        EXPECT_GT(style.reusedPaints(), reusedBefore) << step.what;
    }
}

} // namespace
} // namespace quorvel::windowtest

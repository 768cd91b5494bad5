// The main window's content on a headless model: a MainView shown as its own
// top-level window on the offscreen platform, so clicks sent to the window go
// to whatever lies under them, as they do for the operator.
#pragma once

#include "support/model_fixture.h"
#include "support/widget_app.h"
#include "ui/window/MainView.h"

#include <QTest>
#include <QWindow>

#include <memory>

namespace windowtest {

class WindowTest : public modeltest::ModelTest {
protected:
    void SetUp() override
    {
        // A widget application before the fixture asks for a plain one.
        widgettest::app();
        ModelTest::SetUp();
    }
    void TearDown() override
    {
        view.reset();
        ModelTest::TearDown();
    }

    quorla::MainView& open(int width = 1366, int height = 728)
    {
        if (!model)
            make();
        view = std::make_unique<quorla::MainView>(*model);
        view->resize(width, height);
        view->show();
        settle();
        return *view;
    }
    // Queued work (the narrow redraw, drop deliveries, deferred deletes) runs.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // A click where the operator would click: the window finds the receiver.
    void clickAt(QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(view->windowHandle(), button, {}, pos);
        settle();
    }
    QPoint centreOf(const QWidget* w) const { return w->mapTo(view.get(), w->rect().center()); }

    std::unique_ptr<quorla::MainView> view;
};

} // namespace windowtest

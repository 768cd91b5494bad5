// The yardstick of the start-up benchmark: a plain Qt Widgets window of the
// program's size, started the same way, that writes "first paint" to
// standard error once it has painted.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Plain : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(24, 26, 31));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Cửa sổ mẫu"));
        if (!noted_) {
            noted_ = true;
            QTimer::singleShot(0, this, [] { std::fputs("first paint\n", stderr); });
        }
    }

private:
    bool noted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Plain w;
    w.setWindowTitle(QStringLiteral("Plain window"));
    w.resize(1280, 760);
    w.show();
    return app.exec();
}

#pragma once

#include <QLabel>

// A label that works as a link: a left click released over it, or Enter or Space while it has
// the focus, emits clicked(). It takes the focus from Tab only, never from a click. Screen
// readers see it as a link they can press.
class TLinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TLinkLabel(QWidget *parent = nullptr);

    // What a click does, for the keyboard and for assistive technology.
    void activate();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pressed = false;
};

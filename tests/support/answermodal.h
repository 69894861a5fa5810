#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Acts on the next modal window of type T as soon as it is open, from inside the
// event loop that window runs. Gives up after about five seconds so that a box
// that never comes cannot leave a timer behind.
template <typename T> void answer_modal(std::function<void(T*)> action)
{
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action]() {
        T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            action(modal);
    });
    timer->start(10);
}

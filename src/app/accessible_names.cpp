#include "accessible_names.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace agi {
namespace {

class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *box = static_cast<const QComboBox *>(widget());
        // (Without a name of its own, a box is named by its value, as Qt does.)
        if (t == QAccessible::Name)
            return box->accessibleName().isEmpty() ? box->currentText() : box->accessibleName();
        if (t == QAccessible::Value)
            return box->isEditable() && box->lineEdit() ? box->lineEdit()->text() : box->currentText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *namedComboBoxes(const QString &className, QObject *object)
{
    // (Asked as the box is made, before it has a name: every box of the
    // program's is one of these.)
    if (className != u"QComboBox" || !object || !object->isWidgetType())
        return nullptr;
    return new NamedComboBox(static_cast<QComboBox *>(object));
}

} // namespace

void installAccessibleComboBoxNames()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(namedComboBoxes);
}

} // namespace agi

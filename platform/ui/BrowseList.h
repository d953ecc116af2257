#pragma once
// The list control of a browse: a table view over the browse's model, its columns from a list
// format. A page-loaded list holds only the rows that fit; its keys, wheel and scroll bar do not
// scroll the view but ask the browse for the next rows, and its thumb shows where the page stands
// without counting the table. A file-loaded list holds every row and scrolls itself.

#include "platform/ui/BrowseModel.h"

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

class QScrollBar;

namespace platform::ui {

class BrowseList : public QTableView {
    Q_OBJECT

public:
    enum class Move { LineDown, LineUp, PageDown, PageUp, First, Last };
    static constexpr int ThumbRange = 1000;

    explicit BrowseList(QWidget* parent = nullptr);

    // The columns, in the list-format notation.
    void setFormat(const QString& format);
    BrowseModel* browseModel() const { return m_model; }

    void setPageLoaded(bool on);
    bool pageLoaded() const { return m_pageLoaded; }
    // The rows that fit in the view (at least one).
    int visibleRows() const;
    // Where the page stands, 0 (top) to ThumbRange (bottom).
    void setThumb(int value);
    int thumb() const;
    QScrollBar* pageScrollBar() const { return m_bar; }

    // What the user asks of a page-loaded list.
    std::function<void(Move)> onMove;
    std::function<void(int lines)> onScroll; // the view by lines, down when positive
    std::function<void(double fraction)> onThumb;
    // A character typed in the list (either kind): the step locator's.
    std::function<void(const QString&)> onCharacter;
    std::function<void(const QPoint& globalPosition)> onContextMenu;
    std::function<void()> onResized;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyboardSearch(const QString&) override {}

private:
    BrowseModel* m_model = nullptr;
    QScrollBar* m_bar = nullptr;
    bool m_pageLoaded = false;
    int m_wheelRemainder = 0;
};

// Paints a selected cell in its own selected colours when its row gives them. A cell's text is
// elided and laid out once for its width and font and kept, so a repaint of a row already shown
// (a scroll, a new highlight) shapes no text again; the panel, the selection and the focus are
// the style's.
class BrowseDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    struct ShapeKey {
        QString text;
        int width;
        QFont font;
        int elide;
        friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
        friend size_t qHash(const ShapeKey& k, size_t seed = 0) {
            return qHashMulti(seed, k.text, k.width, k.font, k.elide);
        }
    };
    // Where the style puts a cell's text, by what decides it but the cell's place.
    struct AreaKey {
        const QStyle* style;
        QSize size;
        int features;
        QSize decoration;
        int decorationPosition;
        int alignment;
        int direction;
        QFont font;
        friend bool operator==(const AreaKey&, const AreaKey&) = default;
        friend size_t qHash(const AreaKey& k, size_t seed = 0) {
            return qHashMulti(seed, k.style, k.size.width(), k.size.height(), k.features,
                              k.decoration.width(), k.decoration.height(), k.decorationPosition, k.alignment,
                              k.direction, k.font);
        }
    };
    mutable QHash<AreaKey, QRect> m_areas;
    // Far more than a screen of cells; when it fills up it starts again. One for every list, so
    // that a list opened again paints the texts shaped for it before.
    static constexpr qsizetype kMaxShaped = 4096;
    static QHash<ShapeKey, QStaticText>& shaped();
};

} // namespace platform::ui

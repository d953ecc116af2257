/*
 * Shows a model's rows in a table and turns keys, wheel turns, scroll bar actions, menu requests
 * and resizes into calls on callbacks; a callback left empty is skipped. When page-loaded, the
 * table holds one page of a longer list, so movement is handed out through onMove, onScroll and
 * onThumb instead of being carried out here, and the thumb is placed through setThumb(). Otherwise
 * navigation keys and the wheel go to QTableView. The delegate paints plain lines of text itself
 * from two caches, one of text areas and one of shaped texts, and leaves other cells to the style.
 */
#include "platform/ui/BrowseList.h"

#include "platform/ui/DialogUnits.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace platform::ui {

BrowseList::BrowseList(QWidget* parent) : QTableView(parent), m_model(new BrowseModel(this)) {
    setModel(m_model);
    setItemDelegate(new BrowseDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // A page-loaded list's own scroll bar stands where the view's would: the view's bar is kept
    // hidden so that it never scrolls the rows the list holds.
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setObjectName(QStringLiteral("?PAGESCROLLBAR"));
    m_bar->setRange(0, ThumbRange);
    m_bar->setSingleStep(1);
    m_bar->setPageStep(ThumbRange / 10);
    // With tracking off, a drag leaves value() alone and raises no action until the button is
    // released, so the list is read once for a drag and not at each step of it.
    m_bar->setTracking(false);
    m_bar->hide();
    connect(m_bar, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            if (onScroll)
                onScroll(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            if (onScroll)
                onScroll(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            if (onScroll)
                onScroll(visibleRows());
            break;
        case QAbstractSlider::SliderPageStepSub:
            if (onScroll)
                onScroll(-visibleRows());
            break;
        case QAbstractSlider::SliderToMinimum:
            if (onMove)
                onMove(Move::First);
            break;
        case QAbstractSlider::SliderToMaximum:
            if (onMove)
                onMove(Move::Last);
            break;
        default:
            break;
        }
    });
    connect(m_bar, &QScrollBar::sliderReleased, this, [this] {
        // The released place is in sliderPosition(); value() still holds the place before the
        // drag. Half of ThumbRange gives 0.5.
        if (onThumb)
            onThumb(double(m_bar->sliderPosition()) / ThumbRange);
    });
    // Undo the slider's own step: the thumb moves when the page it shows has been read.
    connect(m_bar, &QScrollBar::actionTriggered, this,
            [this](int) { m_bar->setSliderPosition(m_bar->value()); });
}

// The model takes the columns first because the header has sections only for columns the model
// reports. Widths are in dialog units and become pixels through this list.
void BrowseList::setFormat(const QString& format) {
    const QVector<ColumnFormat> columns = parseListFormat(format);
    m_model->setColumns(columns);
    const DialogUnits du(*this);
    for (int i = 0; i < columns.size(); ++i) {
        horizontalHeader()->resizeSection(i, du.x(columns[i].width));
        horizontalHeader()->setSectionResizeMode(i, columns[i].resizable ? QHeaderView::Interactive
                                                                         : QHeaderView::Fixed);
    }
}

void BrowseList::setPageLoaded(bool on) {
    // The bar's own state is compared too, so the call returns early only when flag and bar both
    // match. isVisibleTo() also answers correctly while the window is not yet shown.
    if (on == m_pageLoaded && on == m_bar->isVisibleTo(this))
        return;
    m_pageLoaded = on;
    if (on) {
        // The bar sits in the container of the view's vertical scroll bar, which must stay shown
        // even when the rows held fit the viewport.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        verticalScrollBar()->hide();
        addScrollBarWidget(m_bar, Qt::AlignTop);
        m_bar->show();
    } else {
        m_bar->hide();
        // addScrollBarWidget() moved the bar into the view's scroll bar container; this takes it
        // out again, so that the container holds the view's bar alone.
        m_bar->setParent(this);
        verticalScrollBar()->show();
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

// Counts whole rows: a viewport 205 pixels high with rows of 20 gives 10. It is at least 1, so a
// page step still moves when the viewport is lower than a row.
int BrowseList::visibleRows() const {
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / rowHeight);
}

void BrowseList::setThumb(int value) {
    // Placing the thumb from code must not come back through the bar's signals as a user's action.
    const QSignalBlocker block(m_bar);
    m_bar->setValue(std::clamp(value, 0, ThumbRange));
}

int BrowseList::thumb() const {
    return m_bar->value();
}

void BrowseList::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const QString text = event->text();
    // A single printable character, space included, is accepted even with no onCharacter set, so
    // it never starts the keyboard search of QTableView. Shift and the keypad flag do not stop it;
    // Ctrl, Alt and Meta do.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && text.size() == 1 &&
        text.at(0).isPrint()) {
        if (onCharacter)
            onCharacter(text);
        event->accept();
        return;
    }
    // The view's own navigation would stop at the edges of the page it holds, so these keys are
    // sent out as moves. Ctrl turns a page move into a jump to the first or last row.
    if (m_pageLoaded && onMove) {
        const bool ctrl = mods & Qt::ControlModifier;
        switch (event->key()) {
        case Qt::Key_Down:
            onMove(Move::LineDown);
            return;
        case Qt::Key_Up:
            onMove(Move::LineUp);
            return;
        case Qt::Key_PageDown:
            onMove(ctrl ? Move::Last : Move::PageDown);
            return;
        case Qt::Key_PageUp:
            onMove(ctrl ? Move::First : Move::PageUp);
            return;
        case Qt::Key_Home:
            onMove(Move::First);
            return;
        case Qt::Key_End:
            onMove(Move::Last);
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void BrowseList::wheelEvent(QWheelEvent* event) {
    if (!m_pageLoaded) {
        QTableView::wheelEvent(event);
        return;
    }
    // A notch is 120 units; smaller turns from fine wheels and touchpads add up. Three turns of 50
    // make 150: one notch, with 30 carried over. Turning up is positive while onScroll counts
    // downwards, so with 3 lines a notch this calls onScroll(-3).
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0 && onScroll)
        onScroll(-notches * QApplication::wheelScrollLines());
    event->accept();
}

void BrowseList::contextMenuEvent(QContextMenuEvent* event) {
    if (onContextMenu) {
        // The row under the pointer becomes current before the menu opens, so the menu applies to
        // the row clicked. A click below the rows keeps the current one.
        const QModelIndex at = indexAt(viewport()->mapFromGlobal(event->globalPos()));
        if (at.isValid() && at.row() != currentIndex().row())
            setCurrentIndex(at);
        onContextMenu(event->globalPos());
        event->accept();
        return;
    }
    QTableView::contextMenuEvent(event);
}

void BrowseList::resizeEvent(QResizeEvent* event) {
    // The view settles its geometry first, so that visibleRows() called from onResized counts with
    // the new height.
    QTableView::resizeEvent(event);
    if (onResized)
        onResized();
}

// For a selected cell, the model's brushes replace the palette's highlight colours; a role without
// a brush keeps the palette's. paint() calls this first, so both of its ways of drawing use them.
void BrowseDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!(option->state & QStyle::State_Selected))
        return;
    const QVariant fg = index.data(BrowseModel::SelectedForegroundRole);
    const QVariant bg = index.data(BrowseModel::SelectedBackgroundRole);
    if (fg.canConvert<QBrush>())
        option->palette.setBrush(QPalette::HighlightedText, fg.value<QBrush>());
    if (bg.canConvert<QBrush>())
        option->palette.setBrush(QPalette::Highlight, bg.value<QBrush>());
}

QHash<BrowseDelegate::ShapeKey, QStaticText>& BrowseDelegate::shaped() {
    // Painting happens on the GUI thread alone. Never destroyed: its fonts must not outlive the
    // application's font database, which goes before static objects do.
    static auto* cache = new QHash<ShapeKey, QStaticText>;
    return *cache;
}

void BrowseDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QWidget* widget = o.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The style draws the cells it would draw otherwise than a panel and a line of text, and the
    // current cell, whose focus frame goes over its text (one cell a paint).
    if (o.text.isEmpty() || (o.state & QStyle::State_HasFocus) ||
        (o.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDecoration |
                       QStyleOptionViewItem::HasCheckIndicator))) {
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
        return;
    }
    // The text where the style would put it, within its margins; asked once for cells alike.
    const AreaKey areaKey{style,
                          o.rect.size(),
                          int(o.features),
                          o.decorationSize,
                          int(o.decorationPosition),
                          int(o.displayAlignment),
                          int(o.direction),
                          o.font};
    auto known = m_areas.constFind(areaKey);
    if (known == m_areas.constEnd()) {
        // A full cache is emptied whole; `known` is set anew by the insert below.
        if (m_areas.size() >= kMaxShaped)
            m_areas.clear();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect r =
            style->subElementRect(QStyle::SE_ItemViewItemText, &o, widget).adjusted(margin, 0, -margin, 0);
        // Kept relative to the cell's corner, so cells alike share it wherever they stand: a text
        // area starting at 203 in a cell at 200 is stored as 3.
        known = m_areas.insert(areaKey, r.translated(-o.rect.topLeft()));
    }
    const QRect area = known->translated(o.rect.topLeft());
    // Holds the full text, not the elided one, and must be built before the text is cleared below.
    ShapeKey key{o.text, area.width(), o.font, int(o.textElideMode)};
    // Without its text the item is its panel alone; drawn so, the style does not lay it out again.
    o.text.clear();
    painter->save();
    painter->setClipRect(o.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, painter, widget);
    painter->restore();

    QHash<ShapeKey, QStaticText>& cache = shaped();
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        if (cache.size() >= kMaxShaped)
            cache.clear();
        QStaticText text(QFontMetrics(o.font).elidedText(key.text, o.textElideMode, area.width()));
        // Plain text keeps a value such as <b> from being read as markup.
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), o.font);
        it = cache.insert(key, text);
    }
    // The colour group follows the cell's state, so text in a disabled list or an inactive window
    // takes the matching colours.
    QPalette::ColorGroup group = (o.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(o.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setFont(o.font);
    painter->setPen(o.palette.color(group, (o.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                              : QPalette::Text));
    // Intersecting keeps a clip already set on the painter in force.
    painter->setClipRect(area, Qt::IntersectClip);
    // Placed as the style places a laid-out text: at fractions of a pixel.
    const QSizeF size = it->size();
    // Left and right swap here for right-to-left layouts. In an area 94 wide, a text of 60 starts
    // 34 in when right-aligned and 17 in when centred; with no matching flag it stays at the top
    // left.
    const Qt::Alignment align = QStyle::visualAlignment(o.direction, o.displayAlignment);
    QPointF at = area.topLeft();
    if (align & Qt::AlignRight)
        at.rx() += area.width() - size.width();
    else if (align & Qt::AlignHCenter)
        at.rx() += (area.width() - size.width()) / 2;
    if (align & Qt::AlignBottom)
        at.ry() += area.height() - size.height();
    else if (align & Qt::AlignVCenter)
        at.ry() += (area.height() - size.height()) / 2;
    painter->drawStaticText(at, *it);
    painter->restore();
}

} // namespace platform::ui

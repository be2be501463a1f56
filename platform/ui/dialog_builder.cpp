// Building a dialog's widgets and layout from its template.
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>

#include <cstdio>

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/treectrl.h"

namespace {

// Turns one dialog template into Qt widgets, layouts and control objects in a single recursive
// pass. Build starts Fill on the template body; Fill calls MakeContainer, which calls Fill again
// for nested items, or MakeControl for single controls. Every widget made from an item ends in
// Register, which gives it a CWnd object owned by the dialog. Radio grouping depends on template
// order, so items must be visited in the order they are written.
class Builder {
 public:
  Builder(CDialog& dlg, QWidget* widget) : m_dlg(dlg), m_widget(widget) {
    dlg.GetDialogBaseUnits(m_baseX, m_baseY);
  }

  // Horizontal dialog units are quarters of the base width and vertical ones eighths of the base
  // height; integer division drops the fraction. With bases 6 and 13, X(7) is 42 / 4 = 10 pixels
  // and Y(14) is 182 / 8 = 22.
  int X(int dlu) const { return dlu * m_baseX / 4; }
  int Y(int dlu) const { return dlu * m_baseY / 8; }

  void Build(const ZorvDialogTemplate& tmpl) {
    // Must be set before Fill runs, because MakeControl reads it to decide whether tree and list
    // views get a maximum size.
    m_sizing = tmpl.options.count("sizing") != 0;
    // Constructing the layout with the widget as parent installs it there, which Qt allows only
    // while the widget has no layout yet.
    auto* layout = new QVBoxLayout(m_widget);
    ApplyContainerOptions(tmpl.body, layout);
    Fill(tmpl.body, layout, m_widget);
    // Without the sizing option the window is held at its layout's size hint: the user cannot
    // resize it, and it follows the layout when its contents change size.
    if (!tmpl.options.count("sizing")) layout->setSizeConstraint(QLayout::SetFixedSize);
  }

 private:
  void ApplyContainerOptions(const ZorvDialogItem& item, QLayout* layout) {
    std::string margins = item.Get("margins");
    if (!margins.empty()) {
      int l = 0, t = 0, r = 0, b = 0;
      // All four numbers are needed; with fewer, the layout keeps its default margins. With bases
      // 6 and 13, "7,7,7,7" gives 10 pixels left and right and 11 at top and bottom.
      if (std::sscanf(margins.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b) == 4)
        layout->setContentsMargins(X(l), Y(t), X(r), Y(b));
    }
    // Spacing is converted with the horizontal unit even in a column, so the same number gives the
    // same gap in both directions.
    if (item.Has("spacing")) layout->setSpacing(X(item.GetInt("spacing", 4)));
  }

  // Adds the children of a container to its layout.
  void Fill(const ZorvDialogItem& container, QLayout* layout, QWidget* parent) {
    // A container of kind "form" must be passed with a QFormLayout, since the cast further down is
    // unchecked. MakeContainer pairs the two.
    const bool form = container.kind == "form";
    const bool buttons = container.kind == "buttons";
    // Null for a form layout, so stretch and space items have no effect inside a form.
    auto* box = qobject_cast<QBoxLayout*>(layout);
    // The leading stretch takes up the free width and pushes the buttons to the right end of the
    // row.
    if (buttons && box) box->addStretch(1);
    for (const ZorvDialogItem& child : container.children) {
      if (child.kind == "stretch") {
        if (box) box->addStretch(1);
        continue;
      }
      if (child.kind == "space") {
        if (box) {
          // The gap runs along the box, so a row measures it in horizontal units and a column in
          // vertical ones.
          const bool horizontal = box->direction() == QBoxLayout::LeftToRight;
          box->addSpacing(horizontal ? X(child.GetInt("size", 4)) : Y(child.GetInt("size", 4)));
        }
        continue;
      }
      // At most one of these two gets set: rows, columns and forms give a bare layout, while
      // groups, frames and single controls give a widget. Both stay null for a control of unknown
      // kind.
      QWidget* made = nullptr;
      QLayout* madeLayout = nullptr;
      if (child.IsContainer())
        MakeContainer(child, parent, made, madeLayout);
      else
        made = MakeControl(child, parent);
      const bool hasLabel = child.Has("label");
      QLabel* label = nullptr;
      if (hasLabel) {
        // This label is an extra widget that does not go through Register, so it has no control
        // object or id of its own; that is why the hidden option is applied to it separately.
        label = new QLabel(StripMnemonic(ToQ(CString(child.Get("label").c_str()))), parent);
        if (made) label->setBuddy(made);
        if (child.Has("hidden")) label->hide();
      }
      if (form) {
        auto* formLayout = static_cast<QFormLayout*>(layout);
        if (label && made) formLayout->addRow(label, made);
        else if (label && madeLayout) formLayout->addRow(label, madeLayout);
        else if (made) formLayout->addRow(made);
        else if (madeLayout) formLayout->addRow(madeLayout);
        continue;
      }
      QLayout* target = layout;
      QHBoxLayout* pair = nullptr;
      // Outside a form, a labelled child is put in a small row of its own with the label first.
      // The child's grow option then shares out space within that row, since the row itself is
      // added without a stretch.
      if (label) {
        pair = new QHBoxLayout;
        pair->addWidget(label);
        target = pair;
      }
      if (made) {
        if (auto* tb = qobject_cast<QBoxLayout*>(target)) {
          // An empty alignment lets the widget fill its cell. If both options are given, right
          // replaces center.
          Qt::Alignment align;
          if (child.Has("center")) align = Qt::AlignHCenter;
          if (child.Has("right")) align = Qt::AlignRight;
          tb->addWidget(made, child.Has("grow") ? 1 : 0, align);
        } else {
          target->addWidget(made);
        }
      } else if (madeLayout) {
        if (auto* tb = qobject_cast<QBoxLayout*>(target)) tb->addLayout(madeLayout, child.Has("grow") ? 1 : 0);
      }
      if (pair) {
        if (auto* lb = qobject_cast<QBoxLayout*>(layout)) lb->addLayout(pair);
      }
    }
  }

  // Sets made for a group or frame and madeLayout for the other kinds. Children of a bare layout
  // get the surrounding parent widget, while those of a group or frame get the new box as parent.
  void MakeContainer(const ZorvDialogItem& item, QWidget* parent, QWidget*& made, QLayout*& madeLayout) {
    if (item.kind == "row" || item.kind == "buttons") {
      auto* row = new QHBoxLayout;
      ApplyContainerOptions(item, row);
      Fill(item, row, parent);
      madeLayout = row;
      return;
    }
    if (item.kind == "column") {
      auto* column = new QVBoxLayout;
      ApplyContainerOptions(item, column);
      Fill(item, column, parent);
      madeLayout = column;
      return;
    }
    if (item.kind == "form") {
      auto* form = new QFormLayout;
      form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
      form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      ApplyContainerOptions(item, form);
      Fill(item, form, parent);
      madeLayout = form;
      return;
    }
    // A group box or a frame: a widget with a layout of its own.
    QWidget* box = nullptr;
    // Any kind not handled above and not "group" ends up as a frame.
    ZorvCtlKind kind = ZorvCtlKind::Group;
    if (item.kind == "group") {
      auto* group = new QGroupBox(ToQ(item.text), parent);
      box = group;
    } else {
      auto* frame = new QFrame(parent);
      frame->setFrameShape(item.Has("noborder") ? QFrame::NoFrame : QFrame::Box);
      frame->setFrameShadow(QFrame::Sunken);
      box = frame;
      kind = ZorvCtlKind::Frame;
    }
    QBoxLayout* inner = item.Has("horizontal") ? static_cast<QBoxLayout*>(new QHBoxLayout(box))
                                               : static_cast<QBoxLayout*>(new QVBoxLayout(box));
    ApplyContainerOptions(item, inner);
    ApplySize(item, box);
    // Children are registered before their box, so the dialog receives the inner controls first
    // and the group or frame after them.
    Fill(item, inner, box);
    Register(item, box, kind);
    made = box;
  }

  // Sets lower bounds only; a missing or zero size leaves that direction to the widget's own hint.
  void ApplySize(const ZorvDialogItem& item, QWidget* w) {
    int width = item.GetInt("width", 0), height = item.GetInt("height", 0);
    if (width > 0) w->setMinimumWidth(X(width));
    if (height > 0) w->setMinimumHeight(Y(height));
  }

  // Creates the widget for one item, connects its signals, applies size and state, and registers
  // it. An unknown kind gives null and registers nothing.
  QWidget* MakeControl(const ZorvDialogItem& item, QWidget* parent) {
    QWidget* w = nullptr;
    ZorvCtlKind kind = ZorvCtlKind::Static;
    const QString text = ToQ(item.text);
    const std::string& k = item.kind;
    if (k == "static" || k == "picture") {
      auto* label = new QLabel(parent);
      if (k == "static") {
        label->setText(StripMnemonic(text));
        // Keeps the text as it was before StripMnemonic, which the visible label no longer holds.
        label->setProperty("zorvText", text);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(item.Has("wrap"));
        if (item.Has("center")) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (item.Has("right")) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Comes after center and right because it keeps the horizontal part they chose and
        // replaces only the vertical one: right with top gives right and top.
        if (item.Has("top"))
          label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
        if (item.Has("sunken")) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      } else {
        kind = ZorvCtlKind::Picture;
        int bitmap = item.GetInt("bitmap", 0);
        if (bitmap > 0) {
          CBitmap bmp;
          // The pixmap is a converted copy, so the local bitmap can go out of scope. If loading
          // fails, the label just stays empty.
          if (bmp.LoadBitmap(static_cast<UINT>(bitmap)) && bmp.GetImage())
            label->setPixmap(QPixmap::fromImage(*bmp.GetImage()));
        }
      }
      w = label;
    } else if (k == "edit") {
      kind = ZorvCtlKind::Edit;
      if (item.Has("multiline")) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setReadOnly(item.Has("readonly"));
        edit->setVerticalScrollBarPolicy(item.Has("vscroll") ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        edit->setLineWrapMode(item.Has("hscroll") ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        edit->setTabChangesFocus(!item.Has("wantreturn"));
        if (!item.text.IsEmpty()) edit->setPlainText(text);
        // Connected after the initial text is set, so filling in the template text sends no
        // EN_CHANGE. Later changes made by the program do send it, as textChanged does not tell
        // them from typing.
        QObject::connect(edit, &QPlainTextEdit::textChanged, [this, edit] { NotifyOf(edit, EN_CHANGE); });
        w = edit;
      } else {
        auto* edit = new QLineEdit(text, parent);
        edit->setReadOnly(item.Has("readonly"));
        if (item.Has("password")) edit->setEchoMode(QLineEdit::Password);
        if (item.Has("right")) edit->setAlignment(Qt::AlignRight);
        // textEdited fires for user edits only, so setting the text from code sends no EN_CHANGE
        // here, unlike in the multiline case.
        QObject::connect(edit, &QLineEdit::textEdited, [this, edit] { NotifyOf(edit, EN_CHANGE); });
        w = edit;
      }
      if (!item.Has("width")) w->setMinimumWidth(X(40));
    } else if (k == "tree") {
      kind = ZorvCtlKind::Tree;
      DWORD style = 0;
      if (item.Has("buttons")) style |= TVS_HASBUTTONS;
      if (item.Has("lines")) style |= TVS_HASLINES;
      if (item.Has("linesatroot")) style |= TVS_LINESATROOT;
      if (item.Has("editlabels")) style |= TVS_EDITLABELS;
      if (item.Has("checkboxes")) style |= TVS_CHECKBOXES;
      if (item.Has("nodrag")) style |= TVS_DISABLEDRAGDROP;
      if (item.Has("showselalways")) style |= TVS_SHOWSELALWAYS;
      w = ZorvMakeTreeWidget(parent, style);
      // Fallback minimums for a view whose template gives no size; 80 by 80 units are 120 by 130
      // pixels with bases 6 and 13.
      if (!item.Has("width")) w->setMinimumWidth(X(80));
      if (!item.Has("height")) w->setMinimumHeight(Y(80));
    } else if (k == "listctrl") {
      kind = ZorvCtlKind::ListView;
      DWORD style = LVS_REPORT;
      if (item.Has("singlesel")) style |= LVS_SINGLESEL;
      if (item.Has("noheader")) style |= LVS_NOCOLUMNHEADER;
      if (item.Has("showselalways")) style |= LVS_SHOWSELALWAYS;
      w = ZorvMakeListWidget(parent, style);
      if (!item.Has("width")) w->setMinimumWidth(X(100));
      if (!item.Has("height")) w->setMinimumHeight(Y(60));
    } else if (k == "button" && item.Has("ownerdraw")) {
      // This branch has to stand before the plain button one, whose test would also match an
      // owner-drawn item.
      kind = ZorvCtlKind::Button;
      QWidget* button = ZorvMakeOwnerDrawButton(parent);
      int width = item.GetInt("width", 0), height = item.GetInt("height", 0);
      button->setFixedSize(width > 0 ? X(width) : X(50), height > 0 ? Y(height) : Y(14));
      // The cast is unchecked: ZorvMakeOwnerDrawButton must return a QAbstractButton.
      QObject::connect(static_cast<QAbstractButton*>(button), &QAbstractButton::clicked,
                       [this, button] { NotifyOf(button, BN_CLICKED); });
      w = button;
    } else if (k == "button") {
      kind = ZorvCtlKind::Button;
      auto* button = new QPushButton(text, parent);
      if (item.Has("default")) button->setDefault(true);
      QObject::connect(button, &QPushButton::clicked, [this, button] { NotifyOf(button, BN_CLICKED); });
      int bitmap = item.GetInt("bitmap", 0);
      if (bitmap > 0) {
        CBitmap bmp;
        if (bmp.LoadBitmap(static_cast<UINT>(bitmap)) && bmp.GetImage()) {
          QPixmap pixmap = QPixmap::fromImage(*bmp.GetImage());
          button->setIcon(QIcon(pixmap));
          // Without this the icon would be scaled down to the style's default icon size.
          button->setIconSize(pixmap.size());
        }
      }
      if (!item.Has("width")) button->setMinimumWidth(X(50));
      w = button;
    } else if (k == "check") {
      kind = ZorvCtlKind::Check;
      auto* check = new QCheckBox(text, parent);
      // clicked comes from user action and not from setChecked, so loading a value into the box
      // sends no BN_CLICKED. The radio buttons below rely on the same signal.
      QObject::connect(check, &QCheckBox::clicked, [this, check] { NotifyOf(check, BN_CLICKED); });
      w = check;
    } else if (k == "radio") {
      kind = ZorvCtlKind::Radio;
      auto* radio = new QRadioButton(text, parent);
      // Qt would otherwise make all radio buttons under one parent exclude each other, merging
      // groups that the template keeps apart. The button group takes over that job.
      radio->setAutoExclusive(false);
      // A new group begins at the first radio, at one with the group option, or after a control of
      // another kind. Radio, radio, edit, radio gives one group of two and one of a single button.
      if (!m_radioGroup || item.Has("group") || !m_lastWasRadio) {
        m_radioGroup = new QButtonGroup(m_widget);
        m_radioGroup->setExclusive(true);
      }
      m_radioGroup->addButton(radio);
      QObject::connect(radio, &QRadioButton::clicked, [this, radio] { NotifyOf(radio, BN_CLICKED); });
      w = radio;
    } else if (k == "combo") {
      kind = ZorvCtlKind::Combo;
      auto* combo = new QComboBox(parent);
      combo->setEditable(item.Has("dropdown"));
      // Keeps Qt from adding typed text to the list when the user presses Enter in an editable
      // combo.
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->setProperty("zorvSorted", item.Has("sort"));
      combo->setCurrentIndex(-1);
      // The width is based on eight characters rather than on the longest entry, so filling the
      // list does not widen the dialog.
      combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      combo->setMinimumContentsLength(8);
      // activated fires when the user picks an entry, even the current one, and not when code sets
      // the index. Closing the list without a choice sends neither notification.
      QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), [this, combo] {
        NotifyOf(combo, CBN_SELCHANGE);
        NotifyOf(combo, CBN_CLOSEUP);
      });
      if (combo->isEditable())
        QObject::connect(combo, &QComboBox::editTextChanged, [this, combo] { NotifyOf(combo, CBN_EDITCHANGE); });
      w = combo;
    } else if (k == "list") {
      kind = ZorvCtlKind::List;
      auto* list = new QListWidget(parent);
      list->setProperty("zorvSorted", item.Has("sort"));
      QObject::connect(list, &QListWidget::itemSelectionChanged, [this, list] { NotifyOf(list, LBN_SELCHANGE); });
      QObject::connect(list, &QListWidget::itemDoubleClicked, [this, list] { NotifyOf(list, LBN_DBLCLK); });
      w = list;
    } else if (k == "progress") {
      kind = ZorvCtlKind::Progress;
      auto* bar = new QProgressBar(parent);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      w = bar;
    } else if (k == "slider" || k == "scrollbar") {
      const bool vertical = item.Has("vertical");
      QAbstractSlider* slider = nullptr;
      if (k == "slider") {
        kind = ZorvCtlKind::Slider;
        slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, parent);
      } else {
        kind = ZorvCtlKind::ScrollBar;
        slider = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parent);
      }
      slider->setRange(0, 100);
      QObject::connect(slider, &QAbstractSlider::actionTriggered, [this, slider, vertical](int action) {
        UINT code = SB_ENDSCROLL;
        switch (action) {
          // Add means a growing value, which is "down" for a vertical bar and "right" for a
          // horizontal one; the Windows codes for the two directions share the same numbers.
          case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
          case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
          case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
          case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
          case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
          case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
          case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
          default: return;
        }
        // Qt emits actionTriggered after moving sliderPosition but before updating value, so
        // value() would still give the old position. A step from 10 to 11 has to report 11.
        ZorvWindowBridge::Scroll(ZorvWindowBridge::WindowOf(slider), vertical, code, slider->sliderPosition());
      });
      // Ends a drag: after the SB_THUMBTRACK codes sent while moving, the handler gets the final
      // position and then the end of the scroll.
      QObject::connect(slider, &QAbstractSlider::sliderReleased, [slider, vertical] {
        CWnd* w = ZorvWindowBridge::WindowOf(slider);
        ZorvWindowBridge::Scroll(w, vertical, SB_THUMBPOSITION, slider->value());
        ZorvWindowBridge::Scroll(w, vertical, SB_ENDSCROLL, slider->value());
      });
      w = slider;
    }
    // Updated for every item that reaches this method, so even one of unknown kind ends a run of
    // radio buttons.
    m_lastWasRadio = k == "radio";
    if (!w) return nullptr;
    ApplySize(item, w);
    // Together with the minimum from ApplySize this pins the view to exactly its template size. In
    // a resizable dialog only the minimum holds, so the view can grow.
    if ((k == "tree" || k == "listctrl") && !m_sizing) {
      // Views would ask for more room than their template gives them.
      int width = item.GetInt("width", 0), height = item.GetInt("height", 0);
      if (width > 0) w->setMaximumWidth(X(width));
      if (height > 0) w->setMaximumHeight(Y(height));
    }
    if (item.Has("disabled")) w->setEnabled(false);
    // A widget hidden explicitly stays hidden when the dialog is shown, until it is shown itself.
    if (item.Has("hidden")) w->hide();
    Register(item, w, kind);
    return w;
  }

  // The window is looked up when the signal arrives, since the signals are connected before
  // Register attaches the control object.
  void NotifyOf(QWidget* w, UINT code) { ZorvWindowBridge::Notify(ZorvWindowBridge::WindowOf(w), code); }

  // Wraps a widget in the control class matching its kind and hands it to the dialog, which finds
  // it by id and owns it.
  void Register(const ZorvDialogItem& item, QWidget* w, ZorvCtlKind kind) {
    std::unique_ptr<CWnd> control;
    switch (kind) {
      case ZorvCtlKind::Static:
      case ZorvCtlKind::Picture:
      case ZorvCtlKind::Frame: control = std::make_unique<CStatic>(); break;
      // Group boxes share CButton with the real buttons because Windows treats a group box as a
      // style of its button class.
      case ZorvCtlKind::Group:
      case ZorvCtlKind::Button:
      case ZorvCtlKind::Check:
      case ZorvCtlKind::Radio: control = std::make_unique<CButton>(); break;
      case ZorvCtlKind::Edit: control = std::make_unique<CEdit>(); break;
      case ZorvCtlKind::Combo: control = std::make_unique<CComboBox>(); break;
      case ZorvCtlKind::List: control = std::make_unique<CListBox>(); break;
      case ZorvCtlKind::Slider: control = std::make_unique<CSliderCtrl>(); break;
      case ZorvCtlKind::Progress: control = std::make_unique<CProgressCtrl>(); break;
      case ZorvCtlKind::ScrollBar: control = std::make_unique<CScrollBar>(); break;
      case ZorvCtlKind::Tree: control = std::make_unique<CTreeCtrl>(); break;
      case ZorvCtlKind::ListView: control = std::make_unique<CListCtrl>(); break;
      default: control = std::make_unique<CWnd>(); break;
    }
    control->AttachWidget(w, kind, static_cast<UINT>(item.id), &m_dlg);
    // Marks where a group starts: at an item with the group option, or at the first radio of a
    // run. For edit, radio, radio only the first radio is marked. The flag must be read before the
    // next line updates it.
    control->m_bGroupStart = item.Has("group") || (kind == ZorvCtlKind::Radio && !m_prevRadio);
    m_prevRadio = kind == ZorvCtlKind::Radio;
    w->setObjectName(QString::number(item.id));
    // Items with a negative id all go under IDC_STATIC, so that id does not single out one
    // control.
    if (item.id >= 0) m_dlg.RegisterControl(static_cast<UINT>(item.id), control.get());
    else m_dlg.RegisterControl(static_cast<UINT>(IDC_STATIC), control.get());
    // Must come last, because moving the pointer empties control, which the calls above still use.
    // The object itself stays at the same address, so the registered pointer remains valid.
    m_dlg.AdoptControl(std::move(control));
  }

  CDialog& m_dlg;
  QWidget* m_widget;
  int m_baseX = 6, m_baseY = 13;
  // The group that the next radio may join; the dialog widget owns it as its Qt parent.
  QButtonGroup* m_radioGroup = nullptr;
  bool m_lastWasRadio = false;
  // Kept by Register for m_bGroupStart, while m_lastWasRadio is kept by MakeControl for the button
  // groups. Registering a group box or frame clears this one too.
  bool m_prevRadio = false;
  bool m_sizing = false;
};

}  // namespace

// Returns false, with the widget untouched, when no template has this id; otherwise sets the
// caption and builds the contents.
bool ZorvBuildDialogFromTemplate(CDialog& dlg, QWidget* pWidget, UINT nIDTemplate) {
  const ZorvDialogTemplate* tmpl = AfxFindDialogTemplate(nIDTemplate);
  if (!tmpl) return false;
  pWidget->setWindowTitle(ToQ(tmpl->caption));
  Builder builder(dlg, pWidget);
  builder.Build(*tmpl);
  return true;
}

/*
 * Shows the port names in a single-selection list and, when OK is pressed, records the selected
 * row in m_Sel.
 */
#include "app/port_set_dlg.h"

#include <QItemSelectionModel>
#include <QListWidget>

#include "app/small_dialog.h"

namespace tamsel::app {

CPortSetDlg::CPortSetDlg(const QStringList& ports, int selected, QWidget* parent)
    : QDialog(parent), m_Sel(selected)
{
    const DialogUnits units = SetUpSmallDialog(*this, "CPortSetDlg", QString::fromUtf8("音源の設定"), 184, 81);

    m_List = new QListWidget(this);
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    m_List->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_List->setGeometry(units.Rect(4, 4, 172, 48));
    m_List->addItems(ports);  // in port order, never sorted
    // An out-of-range starting index leaves no row selected; m_Sel keeps that index until accept.
    if (selected >= 0 && selected < m_List->count()) m_List->setCurrentRow(selected);

    AddOkCancel(*this, units.Rect(68, 60, 50, 14), units.Rect(128, 60, 50, 14));

    m_List->setFocus();
}

void CPortSetDlg::accept()
{
    const QModelIndexList rows = m_List->selectionModel()->selectedRows();
    // Nothing selected gives -1; m_Sel is set before QDialog::accept, so it is ready when exec
    // returns.
    m_Sel = rows.isEmpty() ? -1 : rows.first().row();
    QDialog::accept();
}

}  // namespace tamsel::app

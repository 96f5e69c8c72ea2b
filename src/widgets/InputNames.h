#pragma once
// Every input box carries the name of its label, so that screen readers and the
// keyboard (a label's mnemonic) tell the operator where the focus is. Without
// it a box inside a group box is named by the group ("收据信息" for every box of
// the entry window).

class QWidget;

// A label named item<X> or lbl<X> becomes the buddy of the box named edt<X>,
// cbb<X>, dtp<X>, mm<X>, chk<X> or sg<X> (dtp<X>_Date, with dtp<X>_Time named
// after it as the label's time); a form layout's label becomes its field's buddy.
// Labels that already have a buddy and boxes with a name of their own keep them.
void NameInputsByLabels(QWidget* window);

#!/usr/bin/env python3
"""Writes the .ui files of the monitor, inputs/outputs and alarm-history screens.

The forms are laid out on a fixed grid, like the dialog templates they stand for, so they are
described here compactly and generated rather than drawn by hand. Run it from anywhere:

    screens/monitor/forms/make_forms.py

and it rewrites resources/forms/{386,384,379,391,376}.ui and resources/dialogs/144.ui.
"""

import os
from xml.sax.saxutils import escape

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


class Form:
    def __init__(self, name, title, width, height):
        self.name = name
        self.title = title
        self.width = width
        self.height = height
        self.items = []
        self.customs = set()

    def add(self, cls, name, x, y, w, h, props=None, parent=None, attributes=None):
        """Adds a control; inside `parent` (an item returned by add or group) its geometry is
        relative to that parent. Returns the item."""
        item = {"cls": cls, "name": name, "rect": (x, y, w, h), "props": props or [],
                "attributes": attributes or [], "children": []}
        (parent["children"] if parent else self.items).append(item)
        if cls.startswith("C"):
            self.customs.add(cls)
        return item

    # Controls ------------------------------------------------------------------------------
    def group(self, name, x, y, w, h, title, enabled=True):
        props = [("title", "string", title)]
        if not enabled:
            props.append(("enabled", "bool", "false"))
        return self.add("QGroupBox", name, x, y, w, h, props)

    def label(self, name, x, y, w, h, text, visible=True, enabled=True, align=None, parent=None):
        props = [("text", "string", text), ("wordWrap", "bool", "true")]
        if align:
            props.append(("alignment", "set", align))
        if not visible:
            props.append(("visible", "bool", "false"))
        if not enabled:
            props.append(("enabled", "bool", "false"))
        return self.add("QLabel", name, x, y, w, h, props, parent)

    def lamp(self, id_, x, y, w, h, text, visible=True, parent=None):
        props = [
            ("text", "string", text),
            ("alignment", "set", "Qt::AlignCenter"),
            ("wordWrap", "bool", "true"),
            ("frameShape", "enum", "QFrame::Panel"),
            ("frameShadow", "enum", "QFrame::Sunken"),
        ]
        if not visible:
            props.append(("visible", "bool", "false"))
        return self.add("CLampLabel", "c%d" % id_, x, y, w, h, props, parent)

    def text(self, id_, x, y, w, h, text, visible=True, parent=None):
        """A value shown as text only (a lamp whose background never changes)."""
        return self.lamp(id_, x, y, w, h, text, visible, parent)

    def button(self, id_, x, y, w, h, text, two_state=True, visible=True, enabled=True, parent=None):
        props = [("text", "string", text)]
        if not visible:
            props.append(("visible", "bool", "false"))
        if not enabled:
            props.append(("enabled", "bool", "false"))
        return self.add("CTwoStateButton" if two_state else "QPushButton", "c%d" % id_, x, y, w, h,
                        props, parent)

    def picture(self, id_, x, y, visible=True, parent=None):
        props = [
            ("frameShape", "enum", "QFrame::NoFrame"),
            ("alignment", "set", "Qt::AlignCenter"),
        ]
        if not visible:
            props.append(("visible", "bool", "false"))
        return self.add("QLabel", "c%d" % id_, x, y, 26, 26, props, parent)

    def output(self, id_, picture, x, y, w, h, text, visible=True, parent=None):
        """An output button with its picture on the left."""
        self.picture(picture, x, y + (h - 26) // 2, visible, parent)
        return self.button(id_, x + 32, y, w - 32, h, text, visible=visible, parent=parent)

    def row_group(self, name, x, y, w, h, title, top, rows, row_height, label_width):
        """A group whose controls stack in rows (a lamp across the top, then a caption and its
        lamp per row): a row whose lamp the screen hides takes no room, and its caption, the
        lamp's buddy, goes with it."""
        item = self.add("QGroupBox", name, x, y, w, h, [("title", "string", title)])
        item["rows"] = (top, rows, row_height, label_width)
        self.customs.add("CLampLabel")
        return item

    def radios(self, first, x, y, captions, widths, parent=None):
        """A radio group: the first button is "c<first>", the others "r<first>_<index>"; each
        carries radioGroup and radioIndex, and all belong to the button group "g<first>"."""
        for index, (caption, width) in enumerate(zip(captions, widths)):
            name = "c%d" % first if index == 0 else "r%d_%d" % (first, index)
            self.add("QRadioButton", name, x, y, width, 22,
                     [("text", "string", caption), ("radioGroup", "dynamic", first),
                      ("radioIndex", "dynamic", index)],
                     parent, [("buttonGroup", "g%d" % first)])
            x += width

    # Writing -------------------------------------------------------------------------------
    def write(self, path):
        out = ['<?xml version="1.0" encoding="UTF-8"?>', '<ui version="4.0">',
               " <class>%s</class>" % self.name,
               ' <widget class="QWidget" name="%s">' % self.name,
               "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>%d</width>"
               "<height>%d</height></rect></property>" % (self.width, self.height),
               "  <property name=\"windowTitle\"><string>%s</string></property>"
               % escape(self.title)]
        groups = []

        def widget(item, indent):
            pad = " " * indent
            x, y, w, h = item["rect"]
            out.append('%s<widget class="%s" name="%s">' % (pad, item["cls"], item["name"]))
            out.append("%s <property name=\"geometry\"><rect><x>%d</x><y>%d</y><width>%d"
                       "</width><height>%d</height></rect></property>" % (pad, x, y, w, h))
            for prop, kind, value in item["props"]:
                if kind == "string":
                    value = escape(value)
                if kind == "dynamic":  # a property of our own, an integer
                    out.append("%s <property name=\"%s\" stdset=\"0\"><number>%s</number>"
                               "</property>" % (pad, prop, value))
                    continue
                out.append("%s <property name=\"%s\"><%s>%s</%s></property>"
                           % (pad, prop, kind, value, kind))
            for attribute, value in item["attributes"]:
                out.append("%s <attribute name=\"%s\"><string notr=\"true\">%s</string>"
                           "</attribute>" % (pad, attribute, escape(value)))
                if attribute == "buttonGroup" and value not in groups:
                    groups.append(value)
            for child in item["children"]:
                widget(child, indent + 1)
            if "rows" in item:
                rows_layout(item["name"], indent + 1, *item["rows"])
            out.append("%s</widget>" % pad)

        def rows_layout(name, indent, top, rows, row_height, label_width):
            pad = " " * indent
            lamp_props = [
                ("alignment", "set", "Qt::AlignCenter"), ("wordWrap", "bool", "true"),
                ("frameShape", "enum", "QFrame::Panel"), ("frameShadow", "enum", "QFrame::Sunken"),
                ("minimumSize", "size", "<width>0</width><height>%d</height>" % row_height),
                ("maximumSize", "size", "<width>16777215</width><height>%d</height>" % row_height)]
            out.append('%s<layout class="QGridLayout" name="%sLayout">' % (pad, name))
            out.append('%s <property name="verticalSpacing"><number>4</number></property>' % pad)

            def cell(row, column, span, cls, wname, props):
                cs = ' colspan="%d"' % span if span != 1 else ""
                out.append('%s <item row="%d" column="%d"%s>' % (pad, row, column, cs))
                out.append('%s  <widget class="%s" name="%s">' % (pad, cls, wname))
                for prop, kind, value in props:
                    if kind == "string":
                        value = escape(value)
                    out.append("%s   <property name=\"%s\"><%s>%s</%s></property>"
                               % (pad, prop, kind, value, kind))
                out.append("%s  </widget>" % pad)
                out.append("%s </item>" % pad)

            top_id, top_text = top
            cell(0, 0, 2, "CLampLabel", "c%d" % top_id, [("text", "string", top_text)] + lamp_props)
            for i, (label, id_, caption, text) in enumerate(rows):
                cell(i + 1, 0, 1, "QLabel", label,
                     [("text", "string", caption), ("buddy", "cstring", "c%d" % id_),
                      ("minimumSize", "size", "<width>%d</width><height>0</height>" % label_width)])
                cell(i + 1, 1, 1, "CLampLabel", "c%d" % id_,
                     [("text", "string", text)] + lamp_props)
            out.append('%s <item row="%d" column="0" colspan="2">' % (pad, len(rows) + 1))
            out.append('%s  <spacer name="%sSpacer">' % (pad, name))
            out.append('%s   <property name="orientation"><enum>Qt::Vertical</enum></property>'
                       % pad)
            out.append("%s  </spacer>" % pad)
            out.append("%s </item>" % pad)
            out.append("%s</layout>" % pad)

        for item in self.items:
            widget(item, 2)
        out.append(" </widget>")
        if self.customs:
            out.append(" <customwidgets>")
            bases = {"CLampLabel": "QLabel", "CTwoStateButton": "QPushButton",
                     "CTextLabel": "QLabel", "CStripChart": "QFrame"}
            for cls in sorted(self.customs):
                out.append("  <customwidget><class>%s</class><extends>%s</extends>"
                           "<header>Controls.h</header></customwidget>" % (cls, bases[cls]))
            out.append(" </customwidgets>")
        if groups:
            out.append(" <buttongroups>")
            for name in groups:
                out.append('  <buttongroup name="%s"/>' % name)
            out.append(" </buttongroups>")
        out += [" <resources/>", " <connections/>", "</ui>", ""]
        with open(path, "w") as f:
            f.write("\n".join(out))


def monitor_form():
    f = Form("Form386", "Monitor Mode", 780, 480)
    # Groups first, so that their controls lie above them.
    f.group("stateGroup", 10, 8, 250, 372, "System State")
    f.group("threeWayGroup", 10, 386, 250, 86, "Three-Way Output")
    f.group("unitGroup", 270, 8, 250, 290, "Control Unit")
    f.group("c1762", 530, 8, 240, 226, "IgnaraStart 4 Module", enabled=False)
    f.group("c1763", 530, 240, 240, 232, "Pager", enabled=False)

    states = ["Disarmed", "Disarmed, Ignition On", "Armed", "Armed, Passive",
              "Armed, Windows Rolling Up", "Armed, Autoactivation Off", "Alarm", "Panic",
              "Program Mode", "Valet, Ignition Off", "Valet, Ignition On"]
    for i, text in enumerate(states):
        f.lamp(1704 + i, 22, 32 + i * 31, 226, 26, text)
    for i in range(3):
        f.lamp(1715 + i, 22 + i * 77, 414, 72, 44, "Position %d" % (i + 1))

    unit = [(1722, "Brakelight Off"), (1760, "Hood Closed"), (1723, "Door Closed"),
            (1718, "Aux 1 Inactive"), (1719, "Aux 2 Inactive"), (1720, "Aux 3 Inactive"),
            (1721, "Internal Starter Off")]
    for i, (id_, text) in enumerate(unit):
        f.lamp(id_, 282, 32 + i * 37, 226, 30, text)

    # The bus-activity indicator shows only while frames arrive.
    f.add("QLabel", "c1358", 270, 306, 250, 28, [
        ("text", "string", "BUS ACTIVITY"),
        ("alignment", "set", "Qt::AlignCenter"),
        ("frameShape", "enum", "QFrame::Panel"),
        ("frameShadow", "enum", "QFrame::Raised"),
        ("styleSheet", "string", "color: rgb(0, 110, 0); font-weight: bold;"),
        ("visible", "bool", "false"),
    ])
    f.label("monitorHint", 270, 344, 250, 120,
            "The unit's own reports are shown live. Leaving monitor mode reads the "
            "unit's settings again.", align="Qt::AlignLeft|Qt::AlignTop")

    f.label("c1637", 542, 30, 216, 18, "Module:", enabled=False)
    f.lamp(1634, 542, 50, 216, 26, "IgnaraStart 4 Inactive")
    f.lamp(1635, 542, 80, 216, 26, "Engine Off")
    f.lamp(1636, 542, 110, 216, 26, "Flash Code : 0")
    f.label("c1633", 542, 142, 216, 18, "Inputs:", enabled=False)
    f.lamp(1631, 542, 162, 216, 26, "Hood Closed")
    f.lamp(1632, 542, 192, 216, 26, "Brakelight Off")

    f.label("c1761", 542, 262, 216, 20, "Pager ID: ----", enabled=False)
    pager = [1728, 1729, 1730, 1731, 1732, 1733, 1734, 1737, 1738, 1739, 1740, 1741]
    names = ["Function 1", "Function 2", "Function 3", "Function 4", "Function 5",
             "Function 6", "Function 7", "Function 8", "Function 9", "Sensor", "Page",
             "Locate"]
    for i, (id_, text) in enumerate(zip(pager, names)):
        col, row = divmod(i, 6)
        f.button(id_, 542 + col * 110, 288 + row * 30, 104, 26, text, two_state=False,
                 enabled=False)
    return f


def varro_form():
    f = Form("Form384", "Input/Output Monitoring", 780, 480)
    f.group("inputsGroup", 10, 8, 300, 464, "Inputs")
    f.group("outputsGroup", 320, 8, 450, 464, "Outputs")

    f.lamp(1652, 22, 32, 276, 40, "waiting for button push")
    grid = [(1655, "Inactive"), (1658, "Ignition Off"),
            (1663, "Brake Lights Off"), (1535, "Duskeye Sensor"),
            (1659, "Door Closed"), (1660, "Trunk Closed"),
            (1661, "Hood Closed"), (1656, "Tilt Sensor\nInactive"),
            (1540, "AllvueSensor"), (1542, "Proximity Sensor")]
    for i, (id_, text) in enumerate(grid):
        row, col = divmod(i, 2)
        f.lamp(id_, 22 + col * 140, 82 + row * 48, 136, 42, text)
    # Park lights and wiper: each model shows one of the two.
    f.lamp(1662, 22, 342, 136, 42, "Park Lights Off")
    f.label("c1967", 162, 322, 136, 18, "Wiper:")
    f.lamp(1533, 162, 342, 136, 42, "Wiper Off")
    f.label("varroHint", 22, 400, 276, 60,
            "Inputs are read from the control unit four times a second.",
            align="Qt::AlignLeft|Qt::AlignTop")

    left = [(1172, 1960, "Activate Aux &1"), (1173, 1961, "Activate Aux &2"),
            (1174, 1962, "Activate Aux &3"), (1175, 1964, "Dis&armed/ Not Immobilized"),
            (1178, 1958, "Turn On I&nterior Light"), (1179, 1963, "Turn On &Siren")]
    right = [(1180, 1953, "L&ock Doors"), (1181, 1954, "&Unlock Doors"),
             (1182, 1955, "Pulse Park Lights"), (1183, 1956, "Pulse &Brake Lights"),
             (1184, 1957, "Turn On &LED"), (1185, 1959, "Turn On &Headlights")]
    for i, (id_, pic, text) in enumerate(left):
        f.output(id_, pic, 332, 34 + i * 46, 212, 38, text)
    for i, (id_, pic, text) in enumerate(right):
        f.output(id_, pic, 552, 34 + i * 46, 208, 38, text)
    f.output(1186, 1966, 552, 312, 208, 48, "&Windows Up:\nIdle")
    f.button(1171, 364, 320, 180, 34, "Siren &Mode", two_state=False)
    f.button(1176, 364, 370, 180, 34, "&Extra Output", two_state=False)
    f.button(1325, 584, 420, 176, 34, "&Clear All Outputs", two_state=False)
    return f


def ostra_form():
    f = Form("Form379", "Input/Output Monitoring", 780, 480)
    f.group("outputsGroup", 320, 8, 450, 282, "Outputs")
    f.group("starterGroup", 320, 296, 450, 176, "Remote Starter")

    rows = [("ignitionLabel", 1658, "Ignition:", "Ignition Off"),
            ("c4049", 1663, "Brake lights:", "Brake Lights Off"),
            ("c1991", 1531, "Valet switch:", "switch idle"),
            ("c4045", 1530, "Park lights:", "Park Lights Off"),
            ("trunkLabel", 1660, "Trunk:", "Trunk Closed"),
            ("auxLabel", 1656, "Sensor:", "Auxiliary Sensor\nInactive"),
            ("hoodLabel", 1661, "Hood:", "Hood Closed"),
            ("doorLabel", 1659, "Door:", "Door Closed"),
            ("impactLabel", 1389, "Impact:", "Impact Sensor\nInactive")]
    f.row_group("inputsGroup", 10, 8, 300, 464, "Inputs", (1652, "waiting for button push"),
                rows, 38, 86)

    left = [(1818, 1960, "Activate\nAux &1"), (1819, 1961, "Activate\nAux &2"),
            (1820, 1962, "Activate\nAux &3"), (1821, 1964, "Dis&armed/Not Immobilized"),
            (1823, 1958, "Turn On &Interior Light")]
    right = [(1826, 1953, "Lock &Door"), (1827, 1954, "&Unlock Door"),
             (1828, 1955, "Pulse\n&Park Lights"), (1829, 1956, "Pulse &Brake Lights"),
             (1830, 1957, "Turn On &LED")]
    for i, (id_, pic, text) in enumerate(left):
        f.output(id_, pic, 332, 28 + i * 42, 212, 36, text)
    for i, (id_, pic, text) in enumerate(right):
        f.output(id_, pic, 552, 28 + i * 42, 208, 36, text)
    # A frame around the arming output's picture.
    f.add("QFrame", "c1990", 330, 157, 30, 30, [
        ("frameShape", "enum", "QFrame::Box"), ("frameShadow", "enum", "QFrame::Sunken")])
    f.output(1831, 1963, 332, 242, 144, 38, "C&onstant")
    f.button(1824, 482, 242, 88, 38, "Siren &Mode", two_state=False)
    f.button(1822, 576, 242, 88, 38, "&Extra\nOutput", two_state=False)
    f.button(1833, 670, 242, 90, 38, "&Clear All\nOutputs", two_state=False)

    values = [("c1975", 1546, "Tachometer:", "0 (pulses/sec)"),
              ("c1977", 1533, "Transmission:", "Manual"),
              ("c1976", 1554, "Temperature:", ""),
              ("c1978", 1555, "Battery:", "")]
    for i, (label, id_, caption, text) in enumerate(values):
        y = 318 + i * 34
        f.label(label, 332, y + 4, 90, 20, caption)
        f.text(id_, 422, y, 112, 28, text)
    f.lamp(1657, 540, 318, 110, 36, "SRS Inactive\nStarter Off")
    f.lamp(1664, 540, 358, 110, 36, "Ignition\nEnabled/Inactive")
    f.lamp(1662, 540, 398, 110, 36, "Heater/AC\nInactive")
    f.button(1825, 656, 318, 104, 36, "S&tart Engine", two_state=False)
    f.button(1832, 540, 440, 220, 28, "A&ctivate Heater,Ignition&&& AC", two_state=False)
    return f


def tessel_form():
    f = Form("Form391", "Input/Output Monitoring", 780, 480)
    f.group("inputsGroup", 10, 8, 300, 464, "Inputs")
    f.group("outputsGroup", 320, 8, 450, 464, "Outputs")

    f.label("c1002", 22, 28, 276, 18, "Transmitter:")
    f.lamp(1864, 22, 48, 276, 40, "Transmitter Info\nwaiting for button")
    rows = [("impactLabel", 1868, "Impact:", "Impact Sensor Inactive"),
            ("trunkLabel", 1867, "Trunk:", "Trunk Closed"),
            ("valetLabel", 1870, "Valet switch:", "switch idle"),
            ("doorLabel", 1866, "Door:", "Door Closed"),
            ("ignitionLabel", 1865, "Ignition:", "Ignition Off"),
            ("c2055", 1869, "Door polarity:", "Door Polarity -"),
            ("sensorLabel", 1873, "Sensor:", "Sensor Inactive")]
    for i, (label, id_, caption, text) in enumerate(rows):
        y = 96 + i * 36
        f.label(label, 22, y + 6, 90, 20, caption)
        f.lamp(id_, 114, y, 184, 32, text)
    # Lock outputs of the systems that report them as inputs.
    f.add("QFrame", "c1001", 18, 350, 284, 114, [
        ("frameShape", "enum", "QFrame::StyledPanel"),
        ("frameShadow", "enum", "QFrame::Sunken"),
        ("visible", "bool", "false"),
    ])
    f.label("c1103", 26, 354, 260, 18, "Lock outputs:", visible=False)
    f.lamp(1871, 26, 374, 268, 26, "Locks Off", visible=False)
    f.lamp(1874, 26, 404, 268, 26, "Unlock Off", visible=False)
    f.lamp(1875, 26, 434, 268, 26, "Unlock All Off", visible=False)

    left = [(1818, 1960, "Activate\nAux A"), (1819, 1961, "Activate\nAux B"),
            (1821, 1964, "Dis&armed/Not Immobilzed"), (1823, 1958, "Turn On &Interior Light"),
            (1830, 1957, "Turn On L&ED")]
    for i, (id_, pic, text) in enumerate(left):
        f.output(id_, pic, 332, 32 + i * 46, 212, 38, text)
    f.output(1828, 1955, 552, 32, 208, 38, "Pulse Park Ligh&ts")
    f.output(1831, 1963, 552, 78, 208, 38, "Turn On &Siren")
    f.button(1824, 584, 124, 176, 32, "Siren &Mode", two_state=False)
    f.button(1872, 584, 162, 176, 32, "Siren O&ff, Clear All", two_state=False)
    f.button(1822, 584, 200, 176, 32, "&Extra Output", two_state=False)

    f.label("c1008", 552, 250, 208, 18, "Door locks:")
    f.output(1185, 1953, 552, 272, 208, 38, "&Lock Doors")
    f.output(1827, 1954, 552, 318, 208, 38, "&Unlock Doors")
    # Second lock and unlock sources.
    f.label("c2097", 332, 380, 130, 20, "Lock, second wire:", visible=False)
    f.picture(1956, 466, 377, visible=False)
    f.label("c2098", 332, 410, 130, 20, "Unlock, second wire:", visible=False)
    f.picture(1959, 466, 407, visible=False)
    f.label("c2099", 552, 376, 208, 20, "Valet switch sides:", visible=False)
    f.label("c2100", 552, 398, 208, 40, "left = * side, right = blank side", visible=False,
            align="Qt::AlignLeft|Qt::AlignTop")
    return f


def kestav_form():
    f = Form("Form376", "Kestav", 780, 480)
    inputs = f.group("inputsGroup", 10, 8, 250, 186, "Inputs")
    rows = [("ignitionLabel", 1658, "Ignition:", "Ignition Off"),
            ("brakeLabel", 1663, "Brake lights:", "Brake Lights Off"),
            ("valetLabel", 1531, "Valet switch:", "switch idle"),
            ("doorLabel", 1659, "Door:", "Door Closed")]
    for i, (label, id_, caption, text) in enumerate(rows):
        y = 24 + i * 40
        f.label(label, 12, y + 6, 84, 20, caption, parent=inputs)
        f.lamp(id_, 96, y, 142, 32, text, parent=inputs)

    outputs = f.group("outputsGroup", 10, 200, 250, 272, "Outputs")
    f.output(1822, 1965, 12, 24, 226, 34, "I&mmobilizer Inactive", parent=outputs)
    f.output(1830, 1957, 12, 62, 226, 34, "Turn On &LED", parent=outputs)
    f.output(1829, 1956, 12, 100, 226, 34, "Pulse &Brake Lights", parent=outputs)
    f.label("sirenLabel", 12, 144, 46, 20, "Siren:", parent=outputs)
    f.picture(1963, 60, 142, parent=outputs)
    f.button(1831, 92, 138, 146, 34, "C&onstant", parent=outputs)
    f.button(1821, 12, 184, 110, 30, "&Arm/Disarm", two_state=False, parent=outputs)
    f.button(1824, 128, 184, 110, 30, "Si&ren Mode", two_state=False, parent=outputs)
    f.button(1833, 12, 222, 226, 30, "Clear All O&utputs", two_state=False, parent=outputs)

    tach = f.group("tachometerGroup", 270, 8, 500, 250, "Tachometer")
    f.add("CStripChart", "c3102", 12, 24, 476, 190, parent=tach)
    f.label("lastValueLabel", 12, 222, 84, 20, "Last value:", parent=tach)
    f.add("QLabel", "c3103", 96, 219, 56, 26, [
        ("text", "string", "0"),
        ("alignment", "set", "Qt::AlignCenter"),
        ("frameShape", "enum", "QFrame::Panel"),
        ("frameShadow", "enum", "QFrame::Sunken"),
    ], tach)
    f.label("unitsLabel", 160, 222, 120, 20, "pulses/sec", parent=tach)

    settings = f.group("settingsGroup", 270, 264, 500, 168, "Settings")
    choices = [("hornLabel", "Horn/siren output:", 1070, ["Siren", "Horn"], [80, 80]),
               ("armingLabel", "Passive arming:", 1068, ["Off", "On"], [80, 80]),
               ("tachCheckLabel", "Tachometer check:", 3105, ["On", "Off"], [80, 80]),
               ("lockingLabel", "Door locking:", 1009,
                ["Off", "With ignition", "With ignition, unlock at off"], [48, 108, 200])]
    for i, (label, caption, first, captions, widths) in enumerate(choices):
        y = 22 + i * 26
        f.label(label, 12, y + 1, 120, 20, caption, parent=settings)
        f.radios(first, 132, y, captions, widths, parent=settings)
    f.label("learnedLabel", 12, 134, 100, 20, "Learned value:", parent=settings)
    f.add("QLabel", "c1342", 112, 131, 44, 26, [
        ("text", "string", ""),
        ("alignment", "set", "Qt::AlignCenter"),
        ("frameShape", "enum", "QFrame::Panel"),
        ("frameShadow", "enum", "QFrame::Sunken"),
    ], settings)
    f.button(1067, 162, 130, 70, 28, "Lear&n", two_state=False, parent=settings)
    f.button(1249, 254, 130, 112, 28, "&Valet Code...", two_state=False, parent=settings)
    f.button(1001, 372, 130, 116, 28, "Siren &Tones...", two_state=False, parent=settings)

    f.label("settingsNote", 270, 438, 164, 38,
            "This unit's settings cannot be read or programmed.", visible=False,
            align="Qt::AlignLeft|Qt::AlignVCenter")
    # Every mnemonic of the form is its own (the output captions come with the screen).
    f.button(1573, 440, 444, 100, 28, "&Program", two_state=False)
    f.button(1418, 546, 444, 130, 28, "Program && Clos&e", two_state=False)
    f.button(2068, 682, 444, 88, 28, "&Close", two_state=False)
    return f


def history_dialog():
    # 157 x 183 dialog units; one unit is 1.75 pixels across and 1.875 down.
    def px(x, y, w, h):
        return round(x * 1.75), round(y * 1.875), round(w * 1.75), round(h * 1.875)

    f = Form("Dialog144", "8-EVENT RETROVA", *px(0, 0, 157, 183)[2:])
    f.add("QPushButton", "c1", *px(100, 4, 50, 14), [
        ("text", "string", "OK"), ("default", "bool", "true")])
    rows = [31, 50, 69, 88, 107, 126, 145, 166]
    edits = [1055, 1057, 1058, 1059, 1060, 1061, 1062, 1063]
    for i, (y, id_) in enumerate(zip(rows, edits)):
        f.add("QLabel", "eventLabel%d" % (i + 1), *px(7, y, 9, 8),
              [("text", "string", "%d:  " % (i + 1))])
        f.add("QLineEdit", "c%d" % id_, *px(16, y - 2, 134, 12), [
            ("readOnly", "bool", "true"),
            ("alignment", "set", "Qt::AlignCenter"),
            ("frame", "bool", "true"),
            ("focusPolicy", "enum", "Qt::NoFocus"),
        ])
    return f


def main():
    forms = os.path.join(ROOT, "resources", "forms")
    dialogs = os.path.join(ROOT, "resources", "dialogs")
    monitor_form().write(os.path.join(forms, "386.ui"))
    varro_form().write(os.path.join(forms, "384.ui"))
    ostra_form().write(os.path.join(forms, "379.ui"))
    tessel_form().write(os.path.join(forms, "391.ui"))
    kestav_form().write(os.path.join(forms, "376.ui"))
    history_dialog().write(os.path.join(dialogs, "144.ui"))


if __name__ == "__main__":
    main()

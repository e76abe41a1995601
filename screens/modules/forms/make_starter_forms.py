#!/usr/bin/env python3
"""Writes the forms of the remote start module: the IgnaraStart 4 screen (form 243) and its
input/output dialog (dialog 378), with the form writer of the programming screens.

    python3 screens/modules/forms/make_starter_forms.py            # writes resources/...
    python3 screens/modules/forms/make_starter_forms.py --check    # exit 1 when a file differs

The screen's controls are named (the views find them by name); the dialog's lamps, texts,
buttons and pictures carry numbers ("c<id>"), as its logic addresses them by number.
"""

import importlib.util
import os
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
_spec = importlib.util.spec_from_file_location(
    "programming_forms", os.path.join(ROOT, "screens", "programming", "forms", "make_forms.py"))
_forms = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_forms)
Writer = _forms.Writer

HEADER = ("<!-- Written by screens/modules/forms/make_starter_forms.py; edit the description"
          " there. -->")


class Builder:
    """Small layout helpers over the writer: rows of controls inside group boxes."""

    def __init__(self):
        self.w = Writer()

    def start(self, name, title):
        w = self.w
        w.out(0, '<?xml version="1.0" encoding="UTF-8"?>')
        w.out(0, HEADER)
        w.out(0, '<ui version="4.0">')
        w.out(1, "<class>%s</class>" % name)
        w.widget(1, "QWidget", name, [("windowTitle", "string", escape(title))])

    def finish(self):
        self.w.end(1)
        return self.w.finish()

    # --- leaves ---------------------------------------------------------------------------
    def label(self, name, text, props=(), cls="QLabel"):
        def build(d):
            self.w.widget(d, cls, name or self.w.name("label"),
                          [("text", "string", escape(text))] + list(props))
            self.w.end(d)
        return build

    def value(self, name, text="", width=56):
        """The sunken panel that shows a value."""
        return self.label(name, text, [
            ("frameShape", "enum", "QFrame::Panel"),
            ("frameShadow", "enum", "QFrame::Sunken"),
            ("minimumSize", "size", "<width>%d</width><height>0</height>" % width),
            ("alignment", "set", "Qt::AlignCenter")])

    def text_box(self, name, width=40):
        def build(d):
            self.w.widget(d, "QLineEdit", name,
                          [("readOnly", "bool", "true"),
                           ("maximumSize", "size",
                            "<width>%d</width><height>16777215</height>" % width),
                           ("alignment", "set", "Qt::AlignRight|Qt::AlignVCenter")])
            self.w.end(d)
        return build

    def slider(self, name, low, high, width=180):
        def build(d):
            self.w.widget(d, "QSlider", name,
                          [("orientation", "enum", "Qt::Horizontal"),
                           ("minimum", "number", low), ("maximum", "number", high),
                           ("tickPosition", "enum", "QSlider::TicksBelow"),
                           ("tickInterval", "number", 1),
                           ("minimumSize", "size", "<width>%d</width><height>0</height>" % width)])
            self.w.end(d)
        return build

    def button(self, name, text, cls="QPushButton", props=()):
        def build(d):
            self.w.widget(d, cls, name, [("text", "string", escape(text))] + list(props))
            self.w.end(d)
        return build

    def spin(self, name):
        return lambda d: self.w.spin_named(d, name)

    def picture(self, name):
        def build(d):
            self.w.widget(d, "QLabel", name,
                          [("minimumSize", "size", "<width>24</width><height>24</height>"),
                           ("maximumSize", "size", "<width>24</width><height>24</height>"),
                           ("scaledContents", "bool", "true")])
            self.w.end(d)
        return build

    def lamp(self, name, text, width=150):
        return self.label(name, text, [
            ("alignment", "set", "Qt::AlignCenter"),
            ("frameShape", "enum", "QFrame::Panel"),
            ("frameShadow", "enum", "QFrame::Sunken"),
            ("minimumSize", "size", "<width>%d</width><height>24</height>" % width)],
            cls="CLampLabel")

    def radios(self, group, buttons):
        """A row of radio buttons in one button group: [(name, caption)]."""
        self.w.groups.append(group)
        return self.row([self.button(n, c, "QRadioButton",
                                     ()) for n, c in buttons], group=group)

    # --- layouts --------------------------------------------------------------------------
    def row(self, items, stretch=True, group=None, name=None):
        """An HBox of builders, with a spacer at the end unless stretch is False."""
        def build(d):
            w = self.w
            w.out(d, '<layout class="QHBoxLayout" name="%s">' % (name or w.name("row")))
            for item in items:
                if group is None:
                    w.item(d + 1, build=item)
                else:
                    # Radio buttons carry their group as an attribute.
                    def b(x, item=item):
                        start = len(w.lines)
                        item(x)
                        end_tag = w.lines.pop()
                        w.out(x + 1, '<attribute name="buttonGroup"><string notr="true">%s'
                                     '</string></attribute>' % group)
                        w.lines.append(end_tag)
                        assert len(w.lines) > start
                    w.item(d + 1, build=b)
            if stretch:
                w.item(d + 1, build=lambda x: w.spacer(x))
            w.out(d, "</layout>")
        return build

    def column(self, items, stretch=True):
        def build(d):
            w = self.w
            w.out(d, '<layout class="QVBoxLayout" name="%s">' % w.name("column"))
            for item in items:
                w.item(d + 1, build=item)
            if stretch:
                w.item(d + 1, build=lambda x: w.spacer(x, horizontal=False))
            w.out(d, "</layout>")
        return build

    def grid(self, cells, name=None):
        """A grid layout: [(row, column, span, builder)]."""
        def build(d):
            w = self.w
            w.out(d, '<layout class="QGridLayout" name="%s">' % (name or w.name("grid")))
            for r, c, span, item in cells:
                w.item(d + 1, r, c, span, build=item)
            w.out(d, "</layout>")
        return build

    def box(self, name, title, layout):
        def build(d):
            w = self.w
            w.widget(d, "QGroupBox", name, [("title", "string", escape(title))])
            w.out(d + 1, '<layout class="QVBoxLayout" name="%sLayout">' % name)
            w.item(d + 2, build=layout)
            w.out(d + 1, "</layout>")
            w.end(d)
        return build


def screen():
    """Form 243: the IgnaraStart 4 screen."""
    b = Builder()
    b.start("Form243", "IgnaraStart 4")
    temperature = b.box("temperatureBox", "&Temperature Threshold", b.grid([
        (0, 0, 1, b.slider("temperatureSlider", 0, 17)),
        (0, 1, 1, b.value("temperatureText")),
        (1, 0, 2, b.radios("unitsGroup", [("unitsCelsius", "ce&lsius"),
                                          ("unitsFahrenheit", "faren&height")])),
        (2, 0, 2, b.radios("temperatureCheckGroup", [("temperatureEnabled", "Enabled"),
                                                     ("temperatureDisabled", "Disabled")])),
    ]))
    voltage = b.box("voltageBox", "&Voltage Threshold (volts)", b.grid([
        (0, 0, 1, b.row([b.label("voltageLow", "low"), b.slider("voltageSlider", 0, 40, 140),
                         b.label("voltageHigh", "high")], stretch=False)),
        (0, 1, 1, b.value("voltageText")),
        (1, 0, 2, b.radios("voltageCheckGroup", [("voltageEnabled", "Enabled"),
                                                 ("voltageDisabled", "Disabled")])),
    ]))
    battery = b.box("batteryBox", "Battery Voltage", b.row([
        b.button("calibrateButton", "Cali&brate", props=[("autoDefault", "bool", "false")]),
        b.label("batteryPrompt", "Measured volts:"),
        lambda d: (b.w.widget(d, "QLineEdit", "batteryEntry",
                              [("maximumSize", "size", "<width>60</width><height>16777215</height>"),
                               ("toolTip", "string", "Battery voltage measured at the vehicle")]),
                   b.w.end(d)),
    ]))
    timing = b.box("timingBox", "T&iming (seconds)", b.grid([
        (0, 0, 1, b.slider("timingSlider", 2, 50)),
        (0, 1, 1, b.value("timingText")),
    ]))
    detection = b.box("detectionBox", "Engine &Detection", b.grid([
        (0, 0, 4, b.radios("detectionGroup", [("detectionTachometer", "Tachometer"),
                                              ("detectionEngineType", "Engine type")])),
        (1, 0, 2, b.button("learnButton", "Pro&gram RPM",
                           props=[("autoDefault", "bool", "false")])),
        (1, 2, 2, b.label("learnResult", "", [("minimumSize", "size",
                                               "<width>60</width><height>0</height>")],
                          cls="CTextLabel")),
        (2, 0, 1, b.label("pulseFactorLabel", "Pulse factor:")),
        (2, 1, 1, b.row([b.text_box("pulseFactor", 32), b.spin("pulseFactorSpin")],
                        stretch=False)),
        (2, 2, 1, b.label("speedLabel", "RPM:")),
        (2, 3, 1, b.value("speedText", "000")),
    ]))
    engine_type = b.box("engineTypeBox", "&Engine Type", b.grid([
        (0, 0, 3, b.radios("engineTypeGroup", [("engineTypeGasoline", "Gasoline"),
                                               ("engineTypeDiesel", "Diesel")])),
        (1, 0, 1, b.label("engineTypeValueLabel", "Diesel setting:")),
        (1, 1, 1, b.row([b.text_box("engineTypeValue", 32), b.spin("engineTypeSpin")])),
    ]))
    interval = b.box("intervalBox", "&AutoStart Interval", b.row([
        b.text_box("intervalHours"), b.label("intervalColon", ":"),
        b.text_box("intervalMinutes"), b.spin("intervalSpin")]))
    shutdown = b.box("shutdownBox", "A&utoShutDown (minutes)", b.row([
        b.text_box("shutdownMinutes"), b.spin("shutdownSpin")]))
    options = b.box("optionsBox", "&Options", b.grid([
        (0, 0, 1, b.label("version4Label", "Option 1 (V4 and later):")),
        (0, 1, 1, b.radios("version4Group", [("version4Off", "Off"), ("version4On", "On")])),
        (1, 0, 1, b.label("furtherLabel", "Option 2:")),
        (1, 1, 1, b.radios("furtherGroup", [("furtherOff", "Off"), ("furtherOn", "On")])),
    ]))
    left = b.column([temperature, voltage, battery, timing])
    right = b.column([detection, engine_type, b.row([interval, shutdown], stretch=False),
                      options])
    buttons = b.row([b.button("ioButton", "I&nput/Output..."), lambda d: b.w.spacer(d),
                     b.button("c1573", "&Program"), b.button("c1418", "Program && C&lose"),
                     b.button("c1572", "&Close")], stretch=False, name="programButtons")
    b.w.out(2, '<layout class="QVBoxLayout" name="formLayout">')
    b.w.item(3, build=b.row([left, right], stretch=False, name="columnsLayout"))
    b.w.item(3, build=buttons)
    b.w.out(2, "</layout>")
    text = b.finish()
    customs = (" <customwidgets>\n"
               "  <customwidget><class>CTextLabel</class><extends>QLabel</extends>"
               "<header>Controls.h</header></customwidget>\n"
               " </customwidgets>\n")
    return text.replace(" <resources/>\n", customs + " <resources/>\n", 1)


def io_dialog():
    """Dialog 378: IgnaraStart 4 Input Status & Output Control."""
    b = Builder()
    b.start("Dialog378", "IgnaraStart 4 Input Status & Output Control")
    thresholds = b.box("thresholdsBox", "Temperature && Voltage Thresholds", b.grid([
        (0, 0, 1, b.label(None, "AutoStart Threshold")),
        (0, 1, 1, b.lamp("c1000", "Voltage OK")),
        (1, 0, 1, b.label(None, "AutoTherm Threshold")),
        (1, 1, 1, b.lamp("c1001", "Temperature OK")),
    ]))
    data = b.box("dataBox", "Temperature && Voltage Data", b.column([
        b.label("c1002", "Temp: xx"), b.label("c1003", "Voltage: xx")], stretch=False))
    engine = b.box("engineBox", "Engine Status", b.grid([
        (0, 0, 1, b.label(None, "Engine Running (RPM)")),
        (0, 1, 1, b.lamp("c1004", "Engine Off")),
        (1, 0, 1, b.label(None, "RPM:")),
        (1, 1, 1, b.value("c1005", "000")),
        (2, 0, 1, b.label(None, "Diesel Bulb")),
        (2, 1, 1, b.lamp("c1006", "Diesel Bulb Off")),
    ]))
    triggers = b.box("triggersBox", "Triggers", b.grid([
        (0, 0, 1, b.label(None, "     Hood Trigger     ")),
        (0, 1, 1, b.lamp("c1007", "Hood Closed")),
        (1, 0, 1, b.label(None, "Brake Light Trigger")),
        (1, 1, 1, b.lamp("c1008", "Brake Lights OFF")),
        (2, 0, 1, b.label(None, "Backup Light Trigger")),
        (2, 1, 1, b.lamp("c1009", "Backup Lights OFF")),
    ]))
    transmission = b.box("transmissionBox", "Transmission Type", b.grid([
        (0, 0, 1, b.label(None, "Manual Trans Mode")),
        (0, 1, 1, b.lamp("c1010", "Auto Trans Mode")),
    ]))
    inputs = b.box("inputsBox", "Inputs Status", b.column([
        thresholds, data, engine, triggers, transmission], stretch=False))

    def two_state(id, text, picture=None):
        items = [b.button("c%d" % id, text, "CTwoStateButton",
                          [("minimumSize", "size", "<width>170</width><height>0</height>"),
                           ("autoDefault", "bool", "false")])]
        items.insert(0, b.picture("c%d" % picture) if picture else
                     (lambda d: b.w.spacer(d)))
        return b.row(items, stretch=False)

    outputs = b.box("outputsBox", "Output Control", b.column([
        two_state(1020, "&Activate SRS", 1030),
        two_state(1021, "&Start Engine"),
        two_state(1022, "&Pulse Starter"),
        two_state(1023, "Turn &Ignition On", 1031),
        two_state(1024, "Turn A&cc On", 1032),
        two_state(1025, "Activate Pulse &1"),
        two_state(1026, "Activate Pulse &2"),
        two_state(1027, "&Read Thresholds"),
        b.row([lambda d: b.w.spacer(d),
               b.button("c1028", "Clear All Outputs",
                        props=[("minimumSize", "size", "<width>170</width><height>0</height>"),
                               ("autoDefault", "bool", "false")])], stretch=False),
    ]))
    link = b.lamp("c1011", "Communication LOST", 200)
    exit_row = b.row([link, lambda d: b.w.spacer(d),
                      b.button("c1", "E&XIT", props=[("autoDefault", "bool", "false")])],
                     stretch=False, name="exitRow")
    b.w.out(2, '<layout class="QVBoxLayout" name="dialogLayout">')
    b.w.item(3, build=b.row([inputs, b.column([outputs])], stretch=False, name="groupsRow"))
    b.w.item(3, build=exit_row)
    b.w.out(2, "</layout>")
    text = b.finish()
    # The lamps are CLampLabels, the buttons CTwoStateButtons: declare both.
    customs = (" <customwidgets>\n"
               "  <customwidget><class>CLampLabel</class><extends>QLabel</extends>"
               "<header>Controls.h</header></customwidget>\n"
               "  <customwidget><class>CTwoStateButton</class><extends>QPushButton</extends>"
               "<header>Controls.h</header></customwidget>\n"
               " </customwidgets>\n")
    return text.replace(" <resources/>\n", customs + " <resources/>\n", 1)


def outputs():
    return {
        os.path.join(ROOT, "resources", "forms", "243.ui"): screen(),
        os.path.join(ROOT, "resources", "dialogs", "378.ui"): io_dialog(),
    }


def main():
    return _forms.write_files(outputs(), "--check" in sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())

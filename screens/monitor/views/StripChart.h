#pragma once
// CStripChart: a small control that plots a stream of values as a line moving left by a few
// pixels per new value, over a frame with the acceptable band marked by two horizontal lines.
// It is drawn from two off-screen bitmaps: the grid (background, frame, band lines, labels),
// redrawn only when a setting or the size changes, and the plot (the line), scrolled and
// extended by one segment per value. A paint combines them: the grid, then the plot ORed over
// it, so the line shows over the grid where the two share the background colour.
//
// Forms create it by class name ("CStripChart"); the screen that owns the form sets it up.

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QString>

#include "StripChartScale.h"

namespace orvel {

class CStripChart : public QFrame {
    Q_OBJECT
public:
    explicit CStripChart(QWidget* parent = nullptr);

    void SetRange(double lower, double upper, int decimals);
    void SetBand(double low, double high);
    void SetXUnits(const QString& text);
    void SetYUnits(const QString& text);
    void SetGridColor(const QColor& colour);
    void SetPlotColor(const QColor& colour);
    void SetBackgroundColor(const QColor& colour);
    // Plots a new value at the right edge; returns the value it follows.
    double AppendPoint(double value);

    const StripChartScale& Scale() const { return m_scale; }
    QString XUnits() const { return m_strXUnits; }
    QString YUnits() const { return m_strYUnits; }
    // The picture as the next paint shows it, in client coordinates.
    QImage Composed() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Takes the client area's size when it changed; true when it did (the bitmaps are gone).
    bool FollowClientSize();
    void RedrawGrid();
    void ScrollPlot();

    StripChartScale m_scale;
    QString m_strXUnits = QStringLiteral("Samples");
    QString m_strYUnits = QStringLiteral("Y units");
    QColor m_background{0, 0, 0};
    QColor m_grid{255, 0, 0};
    QColor m_plotColour{255, 255, 255};
    QImage m_gridImage;
    QImage m_plotImage;
};

// Lets the form loader create the chart by its class name; more calls change nothing.
void RegisterStripChart();

}  // namespace orvel

#pragma once
#include <QWidget>

#include <vector>

namespace orv {

// The relative-opening plot of "Calibrate Opening Distance": the working
// table's distances over the percent opening, white on black, with the point
// the gate is at ringed.
class TOpeningPlot final : public QWidget {
public:
    struct TPoint {
        double percent = 0;
        double distance = 0; // any unit; NaN for a point not known
    };

    explicit TOpeningPlot(QWidget* parent = nullptr);
    void SetPoints(std::vector<TPoint> points, int current);
    const std::vector<TPoint>& Points() const { return fPoints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TPoint> fPoints;
    int fCurrent = -1;
};

} // namespace orv

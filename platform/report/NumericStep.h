#pragma once
// The progress of a run measured on a numeric field: how far the field's value of the record just
// read stands between the lowest and the highest value of the run (in either direction).

#include <functional>

namespace platform {

class NumericStep {
public:
    using Field = std::function<double()>;

    NumericStep() = default;
    NumericStep(Field field, double low, double high) : m_field(std::move(field)), m_low(low), m_high(high) {}

    void setField(Field field) { m_field = std::move(field); }
    void setLimits(double low, double high) {
        m_low = low;
        m_high = high;
    }
    bool isSet() const { return bool(m_field); }
    double low() const { return m_low; }
    double high() const { return m_high; }

    // 0 to 100. Limits that are equal mean that every record read is the whole way.
    int percent() const {
        if (!m_field)
            return 0;
        if (m_high == m_low)
            return 100;
        const double share = (m_field() - m_low) / (m_high - m_low);
        if (!(share > 0))
            return 0;
        if (share >= 1)
            return 100;
        return int(share * 100);
    }

private:
    Field m_field;
    double m_low = 0;
    double m_high = 0;
};

} // namespace platform

// Host scene objects for scenes of many proxies: they answer from their
// fields and record nothing but the placements, into a shared log, so that a
// populate of a million proxies can be run and compared.
#pragma once

#include <cstdint>

#include "HostObjects.h"
#include "PlacementLog.h"

namespace testhost {

class PlainGuideHost : public GuideHostObject {
public:
    double x = 0, y = 0, z = 0;
    bool valid = true;

    StringRef getName() override { return StringRef("guide"); }
    void attach(TOVscatter::Guide*) override {}
    void getPosition(double* px, double* py, double* pz) override {
        *px = x;
        *py = y;
        *pz = z;
    }
    void strengthChanged(double, double) override {}
    bool isValid() override { return valid; }
};

class PlainProxyHost : public ProxyHostObject {
public:
    int32_t number = 0;  // the proxy's number in the log
    double x = 0, y = 0, z = 0;
    double rotation = 0;
    bool valid = true;
    bool populated = false;
    PlacementLog* log = nullptr;

    StringRef populatedContentName() override { return StringRef(""); }
    StringRef getName() override { return StringRef("proxy"); }
    void setContent(TOVscatter::Template* content, TransformRows transform, double scale) override {
        populated = content != nullptr;
        if (log) log->add(number, content, transform, scale);
    }
    void clearContent(bool) override { populated = false; }
    bool isPopulated() override { return populated; }
    void attach(TOVscatter::Proxy*) override {}
    void getPosition(double* px, double* py, double* pz) override {
        *px = x;
        *py = y;
        *pz = z;
    }
    double getRotation() override { return rotation; }
    bool isSelected() override { return false; }
    bool isValid() override { return valid; }
};

}  // namespace testhost

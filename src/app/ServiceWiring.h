#pragma once

// Installs the real implementation of every platform service. Called once by main();
// the one place that decides who gets which service.
namespace ServiceWiring {
void installRealServices();
}

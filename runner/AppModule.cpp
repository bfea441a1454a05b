#include "AppModule.h"

#include <dlfcn.h>

#include <stdexcept>

void AppModule::Closer::operator()(void* handle) const {
    dlclose(handle);
}

AppModule::AppModule(const std::filesystem::path& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        throw std::runtime_error(dlerror());
    }
    start_ = reinterpret_cast<embed::AppStartFunction*>(dlsym(handle_.get(), embed::appStartName));
    if (start_ == nullptr) {
        throw std::runtime_error(path.string() + ": no entry point " + embed::appStartName);
    }
}

int AppModule::start(embed::ViewHost& host, embed::BinaryMessenger& messenger,
                     const std::vector<std::string>& arguments) {
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    return start_(&host, &messenger, static_cast<int>(arguments.size()), argv.data());
}

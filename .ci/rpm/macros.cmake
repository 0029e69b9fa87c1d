# SPDX-License-Identifier: MIT
# Debian's rpm has no CMake macros; these stand in for a distribution's,
# with compiler and linker flags taken from Fedora's defaults, less those
# that need its own files (its compiler configuration files, annobin).
%__cmake_builddir redhat-linux-build
%build_cxxflags -O2 -flto=auto -ffat-lto-objects -Wp,-D_FORTIFY_SOURCE=3 -Wp,-D_GLIBCXX_ASSERTIONS -fstack-protector-strong -fstack-clash-protection -fcf-protection
%build_ldflags -Wl,-z,relro -Wl,-z,now
%cmake \
  CXXFLAGS="%{build_cxxflags}" LDFLAGS="%{build_ldflags}" cmake -S . -B %{__cmake_builddir} \\\
    -DCMAKE_CXX_FLAGS_RELEASE:STRING=-DNDEBUG -DCMAKE_VERBOSE_MAKEFILE:BOOL=ON \\\
    -DCMAKE_INSTALL_DO_STRIP:BOOL=OFF -DCMAKE_INSTALL_PREFIX:PATH=%{_prefix} \\\
    -DBUILD_SHARED_LIBS:BOOL=ON
%cmake_build cmake --build %{__cmake_builddir} %{?_smp_mflags} --verbose
%cmake_install DESTDIR="%{buildroot}" cmake --install %{__cmake_builddir}
%ctest ctest --test-dir %{__cmake_builddir} --output-on-failure --force-new-ctest-process %{?_smp_mflags}
